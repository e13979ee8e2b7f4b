#pragma once
// The in-memory mirror of one account's Drive: records by identifier. Its manager owns it.
// Reads are synchronous (filterDataLater's excepted) and run side by side; writes return at once and are applied one at a
// time in the order they were made, and every read sees every write made before it. Records
// are indexed by parent, so listing a folder costs its children, not the whole mirror.

#include "datalayer/GData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class GDatabase {
public:
    GDatabase();
    ~GDatabase();
    GDatabase(const GDatabase&) = delete;
    GDatabase& operator=(const GDatabase&) = delete;

    // Reads: copies, lists in the mirror's unspecified order.
    std::optional<GData> data(const QString& identifier) const;
    // The records among `identifiers` that exist, once each.
    QList<GData> data(const QStringList& identifiers) const;
    QList<GData> filterData(const QString& parentID, bool isTrashed) const;
    QList<GData> filterData(bool isTrashed) const;
    // filterData without holding the caller up: `done` receives on the writing thread what
    // filterData answers after every write made before the call (perhaps after some made since:
    // a synchronous read applies the writes queued, not these reads). These answers come in the
    // order they were asked. Writes queued meanwhile wait; synchronous reads wait only if they
    // find writes queued.
    void filterDataLater(const QString& parentID, bool isTrashed, std::function<void(QList<GData>)> done) const;
    void filterDataLater(bool isTrashed, std::function<void(QList<GData>)> done) const;
    QHash<QString, GData> children(const QString& parent) const;
    // The record's name, else the name of a shortcut pointing at the identifier.
    std::optional<QString> dataFilename(const QString& identifier) const;
    QList<GData> trashedData() const;

    // Writes. setData replaces the whole record; the field writers change one field of an
    // existing record and create none.
    void setData(const QString& identifier, const GData& data);
    // A folder's full listing, as one write. The records under `parent` that `items` lacks
    // leave (with `withTrashed`, trashed records anywhere too), except those in `held` and
    // those `keepUnlisted` holds on to; then `items` are stored, except those in `held`. With
    // `withTrashed` the listing files trashed items under `parent` wherever they were, so a
    // mirrored one keeps its mirrored parent. `keepUnlisted` runs on the writing thread.
    // `listed`, when given, receives on the writing thread the records filterData(parent,
    // false) answers right after the write, in its order, without reading them out again.
    void replaceChildren(const QString& parent, QList<GData> items, bool withTrashed, QSet<QString> held,
                         std::function<bool(const GData& record)> keepUnlisted,
                         std::function<void(QList<GData> children)> listed = {});
    void removeAllData();
    void removeData(const QString& identifier);
    void renameData(const QString& identifier, const QString& newName);
    void trashData(const QString& identifier, bool isTrashed);
    void starData(const QString& identifier, bool isStarred);
    void moveData(const QString& identifier, const QString& parent);
    void setDownloading(const QString& identifier, bool isDownloading);
    void setUploading(const QString& identifier, bool isUploading);
    // Applies both flags (uploading first) from the main thread, so a read right after this
    // call may still see the old ones; one read from a main-thread block queued later will not.
    void changeDataDownloadingState(const QString& identifier, bool isDownloading, bool isUploading);

    // Reparents every child of `from` to `to` and answers the moved records as re-read, leaving
    // out any that left the mirror meanwhile. For a placeholder folder that got its Drive id.
    QList<GData> moveChildren(const QString& from, const QString& to);

    // What is wrong with the records, one line each; empty when nothing is.
    QStringList checkConsistency() const;

private:
    struct Store;
    std::shared_ptr<Store> m_store;  // queued writes and main-thread blocks hold it weakly
};
