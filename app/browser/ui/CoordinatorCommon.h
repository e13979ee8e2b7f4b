#pragma once
// What the icon grid's and the list's coordinators do alike: the page notifications they
// follow, the right-click selection rules and menu, the rows selected again after a rename,
// and the focus ring's answers to drag and drop. What each view does its own way (which
// rows it selects, what it scrolls to, what is first in the selection) stays with its
// coordinator.

#include "app/browser/CollectionViewPageModel.h"
#include "datalayer/KQProviderItem.h"
#include "platform/NotificationCenter.h"

#include <QItemSelection>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

class CoordinatorCommon {
public:
    using ContextMenuHook = std::function<void(QMenu& menu, const std::optional<QString>& itemIdentifier)>;

    // Observes, on the main thread and for as long as `context` lives, a new folder, a reload
    // of the Trash's row and a change of view type; the tokens go to removeObservers.
    static QList<platform::NotificationCenter::Token> observePageNotifications(
        QObject* context, std::function<void(const platform::Notification&)> newFolderCreated,
        std::function<void()> forceReloadTrashItem, std::function<void()> viewTypeIsChanging);
    static void removeObservers(const QList<platform::NotificationCenter::Token>& tokens);

    // The folder a "new folder created" notification names, if it names one.
    static std::optional<QString> createdFolderIdentifier(const platform::Notification& notification);

    // The rows of `sorted` whose items `identifiers` name, in display order.
    static QList<int> rowsOf(const QList<KQProviderItem>& sorted, const QStringList& identifiers);

    // One range per run of consecutive rows of `orderedRows` (sorted, no repeats), from column
    // 0 to `lastColumn`.
    static QItemSelection rangesOf(const QAbstractItemModel& model, const QList<int>& orderedRows, int lastColumn);

    // A double click on `row` selects that item alone and opens it; nothing off the rows.
    static void openRow(CollectionViewPageModel* page, int row);

    // The selection rules of a right click on `row` (-1 off the rows): an unselected item
    // becomes the selection, off the rows nothing stays selected. Answers the identifier the
    // menu is filled for: the Trash's on the Trash, else none.
    static std::optional<QString> selectForContextMenu(CollectionViewPageModel* page, int row);
    // The menu `hook` fills, opened over `parent` at `globalPos` unless it is empty.
    static void execContextMenu(const ContextMenuHook& hook, QWidget* parent,
                                const std::optional<QString>& itemIdentifier, const QPoint& globalPos);

    // Back in the selected user's window.
    static void goBack();

    // A drag's own feedback takes the place of the focus ring.
    static void hideFocusRingForDrop(CollectionViewPageModel* page, bool dropFeedbackActive);
    static void setFocusRingVisible(CollectionViewPageModel* page, bool visible);
};
