#pragma once
// What the quick-action model asks of the application model above it: where the window is,
// the account's copy buffer, the item operations and the downloads. The application model
// installs its steps when it is made; without them (a model on its own) the window is in no
// special folder, the buffer is empty and the actions do nothing.

#include "datalayer/KQProviderItem.h"
#include "platform/ContentType.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

class QuickActionsSteps {
public:
    virtual ~QuickActionsSteps() = default;

    // The current folder is the Trash, "Shared With Me" (or a folder opened from either), or
    // the search results.
    virtual bool isTrashFolder() const = 0;
    virtual bool isSharedWithMeFolder() const = 0;
    virtual bool isSearching() const = 0;

    // The selected account's copy buffer.
    virtual int copiedItemsCount() const = 0;
    virtual bool isCopyBufferEmpty() const = 0;
    virtual bool isCopySourceDifferentFromCurrentFolder() const = 0;

    virtual void duplicate(const QSet<QString>& identifiers) = 0;
    virtual void moveToTrash(const QSet<QString>& identifiers) = 0;
    virtual void putBack(const QSet<QString>& identifiers) = 0;
    virtual void makeAlias(const QSet<QString>& identifiers) = 0;
    virtual void star(const QSet<QString>& identifiers) = 0;
    virtual void unstar(const QSet<QString>& identifiers) = 0;
    virtual void deleteItems(const QSet<KQProviderItem>& rows) = 0;
    virtual void removeFromSharedFolder(const QSet<KQProviderItem>& rows) = 0;
    virtual void emptyTrash() = 0;
    virtual void storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent) = 0;
    virtual void pasteCopiedItems() = 0;
    virtual void moveCopiedItemsHere() = 0;
    virtual void quickLook(const QList<KQProviderItem>& rows) = 0;
    // Opens the inspector, where the page is wide enough for it.
    virtual void showDetailPanel() = 0;

    // Downloads one item of the selected account into `folder`, converted to `type` when one
    // is given, its progress shown with the window's transfers; nothing without an account.
    virtual void downloadAsset(const QString& identifier, const QUrl& folder,
                               const std::optional<platform::ContentType>& type, bool isAConvertion) = 0;
};
