#include "app/chrome/ui/NSSearchFieldFocusable.h"

#include "app/shared/AppStrings.h"
#include "app/shared/ChromeArtwork.h"
#include "platform/NotificationCenter.h"

#include <QKeyEvent>

NSSearchFieldFocusable::NSSearchFieldFocusable(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    addAction(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kMagnifyingGlass),
                                  palette().color(QPalette::PlaceholderText)),
              QLineEdit::LeadingPosition);
    setAccessibleName(tr("Search"));
    // Ends with the field: the context drops the registration.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQFocusSearchTextField), this, [this](const platform::Notification&) { takeFocus(); },
        platform::NotificationCenter::Delivery::MainThread);
}

void NSSearchFieldFocusable::takeFocus()
{
    if (hasFocus() || !isVisible() || !window())
        return;
    setFocus(Qt::ShortcutFocusReason);
}

void NSSearchFieldFocusable::keyPressEvent(QKeyEvent* event)
{
    // Escape with text is the field's own; in the empty field it gives the focus back.
    if (event->key() == Qt::Key_Escape && text().isEmpty()) {
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NSSearchFieldFocusable::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or a pop-up taking the keyboard for a moment is not the end of editing.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        emit editingEnded();
}
