#pragma once
// A field that records one global shortcut for a storage identifier: click it, hold the
// modifiers, press the key. It shows the stored combination, the held modifiers while
// recording, or a placeholder, with a button to delete the combination. Each recorder makes
// its own model, which loads the stored combination.

#include <QWidget>

class ClearButton;
class KeyView;
class ShortcutRecorderViewModel;

class KQShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 24;

    explicit KQShortcutRecorder(const QString& identifier, QWidget* parent = nullptr);

    ShortcutRecorderViewModel* model() const { return model_; }
    KeyView* keyView() const { return keyView_; }
    ClearButton* clearButton() const { return clearButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showModel();

    ShortcutRecorderViewModel* model_;
    KeyView* keyView_;
    ClearButton* clearButton_;
};
