#pragma once
// The panel's search field: a large borderless line edit whose every change becomes the
// model's term and restarts its debounce. Text from anywhere (typing, pasting, dropping)
// enters as one plain line. The keys that drive the panel are caught before the line edit
// sees them, so they work whatever the field's state; the editing keys stay the line edit's.

#include <QLineEdit>

#include <functional>

class DTQuickSearchContentViewModel;

class DTQuickSearchContentViewSearchTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit DTQuickSearchContentViewSearchTextField(DTQuickSearchContentViewModel& model, QWidget* parent = nullptr);

    // Escape: clears a non-empty field; on an empty one closes the panel and ends the session.
    void cancel();

    // Catches Escape, Return and Enter, Up, Down, Alt+Up and Alt+Down on its way to the field.
    class KeyboardModifier : public QObject {
    public:
        KeyboardModifier(DTQuickSearchContentViewModel& model, std::function<void()> actionCancel, QObject* parent);

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        DTQuickSearchContentViewModel& m_model;
        std::function<void()> m_actionCancel;
    };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void textDidChange(const QString& text);

    DTQuickSearchContentViewModel& m_model;
};
