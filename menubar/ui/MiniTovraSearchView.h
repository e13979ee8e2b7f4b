#pragma once
// The popover's search field, shown while Search is the category: what is typed becomes the
// model's popover search term, and each change or showing restarts the model's delay. The
// clear button shows while the field was pressed or holds text. Made anew each time Search
// is chosen, so it starts empty.

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace menubar {

class ContentViewModel;

class MiniTovraSearchView : public QWidget {
    Q_OBJECT

public:
    explicit MiniTovraSearchView(ContentViewModel* model, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    bool isEditing() const { return m_isEditing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handTermToModel();
    void showClearButton();

    QPointer<ContentViewModel> m_model;
    QLineEdit* m_field;
    QToolButton* m_clear;
    bool m_isEditing = false;
};

}  // namespace menubar
