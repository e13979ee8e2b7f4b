#pragma once
// The pending changes of one item, as the batcher hands them to performBatchActions. A
// present value means "change it"; the original_ values and error belong to the data
// layer, which conforms its ItemAction to this.

#include "platform/Error.h"

#include <QString>

#include <optional>

class ItemActionProtocol {
public:
    virtual ~ItemActionProtocol() = default;

    virtual QString identifier() const = 0;
    virtual void setIdentifier(const QString& identifier) = 0;
    virtual std::optional<bool> original_trashed() const = 0;
    virtual void setOriginal_trashed(std::optional<bool> value) = 0;
    virtual std::optional<bool> trashed() const = 0;
    virtual void setTrashed(std::optional<bool> value) = 0;
    virtual std::optional<bool> original_starred() const = 0;
    virtual void setOriginal_starred(std::optional<bool> value) = 0;
    virtual std::optional<bool> starred() const = 0;
    virtual void setStarred(std::optional<bool> value) = 0;
    virtual std::optional<QString> original_parentIdentifier() const = 0;
    virtual void setOriginal_parentIdentifier(std::optional<QString> value) = 0;
    virtual std::optional<QString> parentIdentifier() const = 0;
    virtual void setParentIdentifier(std::optional<QString> value) = 0;
    virtual std::optional<QString> original_name() const = 0;
    virtual void setOriginal_name(std::optional<QString> value) = 0;
    virtual std::optional<QString> newname() const = 0;
    virtual void setNewname(std::optional<QString> value) = 0;
    // 1 (or true) deletes the item for good.
    virtual std::optional<qint64> toDelete() const = 0;
    virtual void setToDelete(std::optional<qint64> value) = 0;
    // 1 (or true) removes the account's own permission on the item.
    virtual std::optional<qint64> toRemove() const = 0;
    virtual void setToRemove(std::optional<qint64> value) = 0;
    virtual std::optional<platform::Error> error() const = 0;
    virtual void setError(std::optional<platform::Error> value) = 0;
};
