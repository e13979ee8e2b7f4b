#include "app/chrome/ui/ErrorViewPageModalModifier.h"

#include <QEvent>

ErrorViewPageModalModifier::ErrorViewPageModalModifier(QWidget* parent) : QWidget(parent)
{
    // Qt hands the pointer to the topmost widget under it, so the view is skipped (with
    // its content) unless it is meant to block.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ErrorViewPageModalModifier::setIsModal(bool modal)
{
    if (isModal_ == modal)
        return;
    isModal_ = modal;
    setAttribute(Qt::WA_TransparentForMouseEvents, !modal);
}

bool ErrorViewPageModalModifier::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Accepted here, they never travel on to the parents either.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}
