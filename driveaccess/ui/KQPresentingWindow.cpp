/*
 * Finds a window to present a sign-in for, and installs a check so the sign-in flow asks for one
 * each time it starts.
 */
#include "driveaccess/ui/KQPresentingWindow.h"

#include "driveaccess/KQAuthorizations.h"

#include <QApplication>
#include <QWidget>

namespace KQPresentingWindow {

QWidget* presentingWindow()
{
    if (QWidget* key = QApplication::activeWindow())
        return key;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only plain windows and dialogs count, taken in topLevelWidgets() order; tool windows and
        // popups are skipped.
        if (widget->isVisible() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

void install()
{
    KQAuthorizations::setWindowCheck([] { return presentingWindow() != nullptr; });
}

}  // namespace KQPresentingWindow
