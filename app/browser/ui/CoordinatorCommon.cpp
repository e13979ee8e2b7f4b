/*
 * Static helpers shared by the view coordinators, which keep no state of their own: they subscribe
 * a context object to three page notifications and later drop the tokens, map item identifiers to
 * display rows and rows to contiguous selection ranges, and apply the open, right-click and
 * focus-ring rules to a CollectionViewPageModel. A coordinator calls observePageNotifications when
 * it is built and removeObservers with the same tokens when it goes. The row helpers read
 * page->sortedItems, so their rows are indices into that list. The menu's contents come only from
 * the caller's hook.
 */
#include "app/browser/ui/CoordinatorCommon.h"

#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"

#include <QMenu>

QList<platform::NotificationCenter::Token> CoordinatorCommon::observePageNotifications(
    QObject* context, std::function<void(const platform::Notification&)> newFolderCreated,
    std::function<void()> forceReloadTrashItem, std::function<void()> viewTypeIsChanging)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // Every observer is delivered on the main thread, so the callbacks may touch widgets and the
    // page model directly.
    constexpr auto onMain = platform::NotificationCenter::Delivery::MainThread;
    QList<platform::NotificationCenter::Token> tokens;
    tokens << center.addObserver(QString::fromLatin1(AppStrings::KQNotificationNewFolderCreated), context,
                                 std::move(newFolderCreated), onMain);
    // The two handlers that ignore the payload are wrapped so the center still receives a callback
    // taking a Notification; each is moved into its lambda, not copied.
    tokens << center.addObserver(
        QString::fromLatin1(AppStrings::KQNotificationForceReloadTrashItem), context,
        [reload = std::move(forceReloadTrashItem)](const platform::Notification&) { reload(); }, onMain);
    tokens << center.addObserver(
        QString::fromLatin1(AppStrings::KQNotificationViewTypeChanging), context,
        [changing = std::move(viewTypeIsChanging)](const platform::Notification&) { changing(); }, onMain);
    return tokens;
}

void CoordinatorCommon::removeObservers(const QList<platform::NotificationCenter::Token>& tokens)
{
    for (const auto token : tokens)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::optional<QString> CoordinatorCommon::createdFolderIdentifier(const platform::Notification& notification)
{
    // Any other payload, an empty variant included, yields no identifier; this metatype check is
    // what makes the static_cast below valid.
    if (notification.object.metaType() != QMetaType::fromType<KQProviderItem>())
        return std::nullopt;
    return static_cast<const KQProviderItem*>(notification.object.constData())->itemIdentifier;
}

QList<int> CoordinatorCommon::rowsOf(const QList<KQProviderItem>& sorted, const QStringList& identifiers)
{
    QList<int> rows;
    // Walks sorted rather than identifiers, so the rows come out ascending whatever order
    // identifiers has. An item listed twice yields both of its rows.
    for (int row = 0; row < sorted.size(); ++row) {
        if (identifiers.contains(sorted.at(row).itemIdentifier))
            rows << row;
    }
    return rows;
}

QItemSelection CoordinatorCommon::rangesOf(const QAbstractItemModel& model, const QList<int>& orderedRows,
                                           int lastColumn)
{
    QItemSelection selection;
    // A run grows while each row is one more than the one before: rows 2, 3, 4, 7 give the ranges
    // 2-4 and 7-7. An empty list gives an empty selection.
    for (qsizetype i = 0; i < orderedRows.size();) {
        qsizetype j = i + 1;
        while (j < orderedRows.size() && orderedRows.at(j) == orderedRows.at(j - 1) + 1)
            ++j;
        selection.append(
            QItemSelectionRange(model.index(orderedRows.at(i), 0), model.index(orderedRows.at(j - 1), lastColumn)));
        i = j;
    }
    return selection;
}

void CoordinatorCommon::openRow(CollectionViewPageModel* page, int row)
{
    // A row outside the listing, such as -1 for a click beside the rows, does nothing.
    if (!page || row < 0 || row >= page->sortedItems.size())
        return;
    const KQProviderItem item = page->sortedItems.at(row);
    // The page's selection becomes exactly this item before it is opened.
    page->setSelectedItems({item});
    GeneralModel::shared().open({item});
}

std::optional<QString> CoordinatorCommon::selectForContextMenu(CollectionViewPageModel* page, int row)
{
    // A row outside sortedItems, such as -1, falls through and clears the selection.
    if (row >= 0 && row < page->sortedItems.size()) {
        const KQProviderItem item = page->sortedItems.at(row);
        // A right click on an item that is already selected keeps the whole selection, so the menu
        // acts on all of it.
        if (!page->selectedItems().contains(item)) {
            page->setSelectedItems({item});
            emit page->selectedItemsDidChangeExternally({item});
        }
        // Only the Trash row hands its identifier to the hook; every other item, and empty space,
        // gives nullopt.
        if (item.itemIdentifier == KQProviderItem::trashItemIdentifier)
            return QString(KQProviderItem::trashItemIdentifier);
        return std::nullopt;
    }
    page->setSelectedItems({});
    emit page->selectedItemsDidChangeExternally({});
    return std::nullopt;
}

void CoordinatorCommon::execContextMenu(const ContextMenuHook& hook, QWidget* parent,
                                        const std::optional<QString>& itemIdentifier, const QPoint& globalPos)
{
    if (!hook || !parent)
        return;
    // The menu lives on the stack and exec blocks until it closes, so it is destroyed as soon as
    // the user is done with it.
    QMenu menu(parent);
    hook(menu, itemIdentifier);
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

void CoordinatorCommon::goBack()
{
    const auto coordinators = GeneralModel::shared().coordinatorsOfSelectedUser();
    // Only the first coordinator of the selected user is asked; an empty list or a null first
    // entry does nothing.
    if (!coordinators.isEmpty() && coordinators.first())
        coordinators.first()->goBack();
}

void CoordinatorCommon::hideFocusRingForDrop(CollectionViewPageModel* page, bool dropFeedbackActive)
{
    // Only a ring that is visible is switched off here; turning it back on is left to
    // setFocusRingVisible.
    if (dropFeedbackActive && page && page->isFocusRingVisible) {
        page->isFocusRingVisible = false;
        page->notifyChanged();
    }
}

void CoordinatorCommon::setFocusRingVisible(CollectionViewPageModel* page, bool visible)
{
    // An unchanged value sends no change notification.
    if (!page || page->isFocusRingVisible == visible)
        return;
    page->isFocusRingVisible = visible;
    page->notifyChanged();
}
