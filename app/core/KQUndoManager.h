#pragma once
// Registers the inverse of the item operations that can be undone (Trash and put back, star
// and unstar, move) on the undo manager of the first browser window. Each registration keeps
// the account the items belong to, so undo and redo act on that account whichever one is
// selected by then. One shared instance, made on first use. Main thread only.

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class GeneralModel;

class KQUndoManager {
public:
    static KQUndoManager& shared();
    virtual ~KQUndoManager() = default;

    // Nothing is registered without an account, without items, or without a browser window.
    virtual void registerUndoOfTrash(const QString& account, const QSet<QString>& identifiers);
    virtual void registerUndoOfPutBack(const QString& account, const QSet<QString>& identifiers);
    virtual void registerUndoOfStar(const QString& account, const QSet<QString>& identifiers);
    virtual void registerUndoOfUnstar(const QString& account, const QSet<QString>& identifiers);
    // `formerFolders`: each moved item's folder before the move; undo moves each back there.
    virtual void registerUndoOfMove(const QString& account, const QHash<QString, QString>& formerFolders);

private:
    void registerAction(const QString& account, bool hasItems, std::function<void(GeneralModel&)> inverse);
};
