#include "app/browser/ui/KQCVTVDelegate.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookService.h"

#include <QKeyEvent>

void KQCVTVDelegate::trashOrPutBack(const QSet<KQProviderItem>& items)
{
    GeneralModel::shared().trashOrPutBack(items);
}

std::function<void()> KQCVTVDelegate::operationForKey(KQCVTVDelegate* delegate, const QKeyEvent& event)
{
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    const auto call = [delegate](void (KQCVTVDelegate::*operation)()) {
        return std::function<void()>([delegate, operation] {
            if (delegate)
                (delegate->*operation)();
        });
    };
    if (ctrl && event.key() == Qt::Key_Down)
        return call(&KQCVTVDelegate::openSelection);
    if (ctrl && event.key() == Qt::Key_Up)
        return call(&KQCVTVDelegate::goBack);
    if (ctrl && event.key() == Qt::Key_Backspace)
        return call(&KQCVTVDelegate::trashSelection);
    if (event.key() == Qt::Key_Space)
        return call(&KQCVTVDelegate::quickLookSelection);
    // The panel never takes the focus, so its own Escape is out of reach while the user
    // works in the window: the window's Escape closes it.
    if (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier && KQQuickLookService::isHelperRunning())
        return [] { KQQuickLookService::close(); };
    return {};
}
