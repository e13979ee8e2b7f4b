#pragma once
// The pending changes of one Drive item while the batcher waits: what was asked for, beside
// the item's values when the first change came, so that changes which cancel out are
// dropped before anything reaches Drive, and a failed change can be undone.

#include "driveaccess/ItemActionProtocol.h"

#include <memory>

class ItemAction : public ItemActionProtocol {
public:
    explicit ItemAction(const QString& identifier) : m_identifier(identifier) {}

    // Same twelve values; the batch works on copies while new changes go on merging.
    std::shared_ptr<ItemAction> copy() const { return std::make_shared<ItemAction>(*this); }

    // Whether any change is left to send.
    bool hasChanges() const { return m_newname || m_trashed || m_starred || m_parentIdentifier || m_toDelete || m_toRemove; }
    // Clears the requested values that give back the starting ones. A rename holds the name
    // Drive will hold, compared with the starting Drive name.
    void clearChangesThatRestoreTheStart();
    // An earlier try of these changes may have reached Drive without its answer reaching us:
    // Drive may hold the values asked for rather than the starting ones, so a name, trash or
    // star that gives back the start is still sent.
    bool startUnsure() const { return m_startUnsure; }
    void setStartUnsure(bool value) { m_startUnsure = value; }
    // Such a try moved the item: Drive may hold it in the folder asked for or in the one it
    // left. A move names the folder it leaves, so that folder is asked of Drive before the
    // move goes, and a move back to the start is kept until then.
    bool parentUnsure() const { return m_parentUnsure; }
    void setParentUnsure(bool value) { m_parentUnsure = value; }

    QString identifier() const override { return m_identifier; }
    void setIdentifier(const QString& value) override { m_identifier = value; }
    std::optional<bool> original_trashed() const override { return m_original_trashed; }
    void setOriginal_trashed(std::optional<bool> value) override { m_original_trashed = value; }
    std::optional<bool> trashed() const override { return m_trashed; }
    void setTrashed(std::optional<bool> value) override { m_trashed = value; }
    std::optional<bool> original_starred() const override { return m_original_starred; }
    void setOriginal_starred(std::optional<bool> value) override { m_original_starred = value; }
    std::optional<bool> starred() const override { return m_starred; }
    void setStarred(std::optional<bool> value) override { m_starred = value; }
    std::optional<QString> original_parentIdentifier() const override { return m_original_parentIdentifier; }
    void setOriginal_parentIdentifier(std::optional<QString> value) override { m_original_parentIdentifier = std::move(value); }
    std::optional<QString> parentIdentifier() const override { return m_parentIdentifier; }
    void setParentIdentifier(std::optional<QString> value) override { m_parentIdentifier = std::move(value); }
    std::optional<QString> original_name() const override { return m_original_name; }
    void setOriginal_name(std::optional<QString> value) override { m_original_name = std::move(value); }
    std::optional<QString> newname() const override { return m_newname; }
    void setNewname(std::optional<QString> value) override { m_newname = std::move(value); }
    std::optional<qint64> toDelete() const override { return m_toDelete; }
    void setToDelete(std::optional<qint64> value) override { m_toDelete = value; }
    std::optional<qint64> toRemove() const override { return m_toRemove; }
    void setToRemove(std::optional<qint64> value) override { m_toRemove = value; }
    std::optional<platform::Error> error() const override { return m_error; }
    void setError(std::optional<platform::Error> value) override { m_error = std::move(value); }

private:
    QString m_identifier;
    std::optional<bool> m_original_trashed;
    std::optional<bool> m_trashed;
    std::optional<bool> m_original_starred;
    std::optional<bool> m_starred;
    std::optional<QString> m_original_parentIdentifier;
    std::optional<QString> m_parentIdentifier;
    std::optional<QString> m_original_name;
    std::optional<QString> m_newname;
    std::optional<qint64> m_toDelete;
    std::optional<qint64> m_toRemove;
    std::optional<platform::Error> m_error;
    bool m_startUnsure = false;
    bool m_parentUnsure = false;
};
