/*
 * Turns each undoable item operation into its inverse and registers that as one undo step. Each
 * public method captures the account and the items by value and tells registerAction whether there
 * are any. registerAction drops empty requests and requests made with no undo manager. It wraps
 * the inverse so that, when undo fires, it runs against GeneralModel::shared() as it is then.
 */
#include "app/core/KQUndoManager.h"

#include "app/core/GeneralModel.h"
#include "platform/UndoManager.h"

KQUndoManager& KQUndoManager::shared()
{
    // Allocated once and never freed, so the returned reference stays valid until the process
    // ends.
    static KQUndoManager* manager = new KQUndoManager();
    return *manager;
}

void KQUndoManager::registerAction(const QString& account, bool hasItems, std::function<void(GeneralModel&)> inverse)
{
    // An empty step would bury the user's last real one.
    if (account.isEmpty() || !hasItems)
        return;
    // With no browser window there is no undo manager, and the operation simply gets no undo step.
    platform::UndoManager* undo = platform::UndoManager::first();
    if (!undo)
        return;
    // The model is fetched inside the closure, at undo time, not at registration.
    undo->registerUndo([inverse = std::move(inverse)] { inverse(GeneralModel::shared()); });
}

void KQUndoManager::registerUndoOfTrash(const QString& account, const QSet<QString>& identifiers)
{
    registerAction(account, !identifiers.isEmpty(), [account, identifiers](GeneralModel& model) {
        model.performOnAccount(account, GeneralModel::ItemOperation::putBack, identifiers);
    });
}

void KQUndoManager::registerUndoOfPutBack(const QString& account, const QSet<QString>& identifiers)
{
    registerAction(account, !identifiers.isEmpty(), [account, identifiers](GeneralModel& model) {
        model.performOnAccount(account, GeneralModel::ItemOperation::moveToTrash, identifiers);
    });
}

void KQUndoManager::registerUndoOfStar(const QString& account, const QSet<QString>& identifiers)
{
    registerAction(account, !identifiers.isEmpty(), [account, identifiers](GeneralModel& model) {
        model.performOnAccount(account, GeneralModel::ItemOperation::unstar, identifiers);
    });
}

void KQUndoManager::registerUndoOfUnstar(const QString& account, const QSet<QString>& identifiers)
{
    registerAction(account, !identifiers.isEmpty(), [account, identifiers](GeneralModel& model) {
        model.performOnAccount(account, GeneralModel::ItemOperation::star, identifiers);
    });
}

void KQUndoManager::registerUndoOfMove(const QString& account, const QHash<QString, QString>& formerFolders)
{
    registerAction(account, !formerFolders.isEmpty(), [account, formerFolders](GeneralModel& model) {
        // Items from several folders go back each to its own, in one step.
        QHash<QString, QSet<QString>> groups;
        // Groups items by former folder, so {a: F1, b: F2, c: F1} becomes F1: {a, c} and F2: {b},
        // giving two move calls inside the single undo step.
        for (auto item = formerFolders.begin(); item != formerFolders.end(); ++item)
            groups[item.value()].insert(item.key());
        for (auto group = groups.begin(); group != groups.end(); ++group)
            model.performOnAccount(account, GeneralModel::ItemOperation::move, group.value(), group.key());
    });
}
