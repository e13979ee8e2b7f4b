#pragma once
// What the item delegates share about a name edited in place.

class QAbstractItemDelegate;
class QEvent;
class QWidget;

class NameEditing {
public:
    // Tab and Backtab end the edit in `editor` as Return does, without moving on to the next
    // item; true when `event` was taken.
    static bool endOnTab(QAbstractItemDelegate* delegate, QWidget* editor, QEvent* event);
};
