#pragma once
// The toolbar's search line: a magnifier, a clear button, and the Find command's focus
// request ("KQFocusSearchTextField"), which it answers by taking the keyboard focus when it
// is on screen. Escape in the empty field gives the focus up. Main thread only.

#include <QLineEdit>

class NSSearchFieldFocusable : public QLineEdit {
    Q_OBJECT

public:
    explicit NSSearchFieldFocusable(QWidget* parent = nullptr);

    // Takes the keyboard focus unless it has it already or is not on screen.
    void takeFocus();

signals:
    // The focus went elsewhere: the user is done with the field.
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
