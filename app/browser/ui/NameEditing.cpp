/*
 * Turns a Tab or Backtab press in an in-place name editor into a commit and close, as Return does.
 */
#include "app/browser/ui/NameEditing.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>

bool NameEditing::endOnTab(QAbstractItemDelegate* delegate, QWidget* editor, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return false;
    emit delegate->commitData(editor);
    // NoHint keeps the view from opening the next or previous item's editor, as Tab would.
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}
