#pragma once
// For GUI tests of the real main window: opens it as the desktop does and places it where a
// screenshot finds it whole, and finds the icon view it shows and an item's row there.

#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/ui/VantrelApp.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSize>
#include <QUrl>

namespace dt::test::app {

// The one main window, opened through our own scheme and centred on the screen, resized to
// `size` first when one is given; nullptr when none opens. Activating it is the caller's, as
// not every test brings it to the front.
inline QMainWindow* openCentredMainWindow(VantrelApp& app, const QSize& size = {})
{
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    QMainWindow* window = app.mainWindow();
    if (!window)
        return nullptr;
    if (size.isValid())
        window->resize(size);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    return window;
}

// The icon view on show, or nullptr: hidden ones may lie beside it.
inline KQNSCollectionView* visibleIconView(const QWidget& window)
{
    KQNSCollectionView* shown = nullptr;
    for (KQNSCollectionView* view : window.findChildren<KQNSCollectionView*>()) {
        if (view->isVisible())
            shown = view;
    }
    return shown;
}

// The row of the item `identifier` in `view`, or -1.
inline int rowOf(const KQNSCollectionView& view, const QString& identifier)
{
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        const KQProviderItem* item = SnapshotModel::item(view.model()->index(row, 0));
        if (item && item->itemIdentifier == identifier)
            return row;
    }
    return -1;
}

}  // namespace dt::test::app
