#pragma once
// What the page model asks of the application model above it: where the window is, the
// account's storage texts and the quick-look panel. The application model installs its
// steps on the page model it owns; without them (a page model on its own) the folder is
// not the root nor the Trash, no storage is known and nothing previews.

#include "datalayer/KQProviderItem.h"

#include <QList>
#include <QString>
#include <optional>

class CollectionViewPageSteps {
public:
    virtual ~CollectionViewPageSteps() = default;

    virtual bool isRootFolder() const = 0;
    virtual bool isTrashFolder() const = 0;
    // The selected account's used storage, absent until its storage record is known.
    virtual std::optional<QString> storageUsedText() const = 0;
    // The account's limit, or "unlimited".
    virtual QString storageLimitText() const = 0;
    // A settled selection, for an open quick-look panel.
    virtual void updateQuickLook(const QList<KQProviderItem>& items) = 0;
};
