#pragma once
// The row every list shows: one GData wrapped with what the views read from it (display
// name, content and icon types, kind and size texts, capability flags, transfer state).
// A plain value, built only from a GData. Its equality and hash cover just the fields a
// view redraws for, so diffing sees a renamed, moved, trashed, starred or transferring
// row as changed and ignores size, date and link updates. The pictures shown beside rows
// live in datalayer/ui (KQProviderItemImages), keeping this library free of Qt Gui.
// The record is shared between copies of a row until one of them writes to it: the page holds
// every row of a folder twice (as listed and as sorted), and a record is most of a row.

#include "datalayer/GData.h"
#include "platform/ContentType.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QLatin1StringView>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QTypeInfo>

#include <cstddef>
#include <functional>
#include <optional>

class KQProviderItem {
public:
    // A GData shared by the copies of a row; writing through it gives the writer its own.
    class SharedRecord {
    public:
        explicit SharedRecord(const GData& record) : d(new Shared{{}, record}) {}
        SharedRecord& operator=(const GData& record)
        {
            d = new Shared{{}, record};
            return *this;
        }

        const GData* operator->() const { return &d->record; }
        GData* operator->() { return &d->record; }
        const GData& operator*() const { return d->record; }
        GData& operator*() { return d->record; }
        operator const GData&() const { return d->record; }

    private:
        struct Shared : QSharedData {
            GData record;
        };
        QSharedDataPointer<Shared> d;
    };

    static constexpr QLatin1StringView rootItemIdentifier = GData::rootGenericIdentifier;
    static constexpr QLatin1StringView trashItemIdentifier = GData::trashItemIdentifier;
    static constexpr QLatin1StringView trashMimeType = GData::trashMimeType;
    static constexpr QLatin1StringView sharedWithMeItemIdentifier = GData::sharedWithMeItemIdentifier;
    static constexpr QLatin1StringView sharedWithMeMimeType = GData::sharedWithMeMimeType;
    static constexpr QLatin1StringView searchItemIdentifier = GData::searchingItemIdentifier;
    static constexpr QLatin1StringView searchItemMimeType = GData::searchingMimeType;

    // Built on every call from the pseudo-items, so their dates are the time of the call.
    static KQProviderItem trashItem();
    static KQProviderItem sharedWithMeItem();
    static KQProviderItem searchItem();

    explicit KQProviderItem(const GData& data);

    // The names are computed once here; a later change of `data` leaves them as they are.
    SharedRecord data;
    QString itemIdentifier;
    QString filename;           // with the content type's extension: "Budget.gdoc"
    QString filenameNoExt;      // as Drive holds it: "Budget"
    QString filenamelowercase;  // `filename` lower-cased, for sorting and matching

    const QString& parentItemIdentifier() const { return parentItemIdentifier_; }

    const QString& mimeType() const { return data->mimeType; }
    const QString& owner() const { return data->owner; }
    const QString& sharingUser() const { return data->sharingUser; }
    const QString& webViewLink() const { return data->webViewLink; }
    const QString& thumbnailLink() const { return data->thumbnailLink; }
    const QString& simLinkTargetID() const { return data->shortcut_targetID; }
    const QString& simLinkTargetMimeType() const { return data->shortcut_targetMimeType; }
    bool trashed() const { return data->trashed; }
    bool starred() const { return data->isStarred; }
    bool shared() const { return data->isShared; }
    bool isDownloading() const { return data->isDownloading; }
    bool isUploading() const { return data->isUploading; }
    const QDateTime& creationDate() const { return data->createdTime; }
    const QDateTime& contentModificationDate() const { return data->modifiedTime; }
    const QDateTime& lastUsedDate() const { return data->lastOpened; }
    qint64 sizeBytes() const { return data->size; }
    std::optional<qint64> documentSize() const { return data->size; }  // always present

    // The folder type for My Drive's root whatever its MIME type, else the MIME type's.
    platform::ContentType contentType() const;
    // A shortcut shows the icon of its target's kind.
    platform::ContentType contentImageType() const;

    bool isAlias() const;
    bool isTrash() const;
    // Google-native documents and shortcuts; folders are not.
    bool isGoogleItem() const;
    // Ordinary files, and the Google kinds Drive can export.
    bool isGoogleDocDownloadable() const;

    QString kind() const;
    QString documentSizeString() const;

    // A capability Drive did not list counts as granted.
    bool canRename() const;
    bool canDelete() const;
    bool canDuplicate() const;
    bool canDownload() const;
    bool canTrash() const;
    bool canUntrash() const;
    // The four above that a selection's actions ask of every row, read in one walk of the
    // capabilities instead of a lookup each.
    struct ActionCapabilities {
        bool canRename = true;
        bool canDuplicate = true;
        bool canDownload = true;
        bool canTrash = true;
    };
    ActionCapabilities actionCapabilities() const;

    // The row as the item leaves Drive as a file: a Google-native item becomes its PDF form.
    KQProviderItem verifyGoogleFile() const;

    bool operator==(const KQProviderItem& other) const;
    // True when `other` holds the very strings and flags operator== compares, as a copy of
    // this row does: equal without reading the strings. False decides nothing; operator==
    // does. Its fields are operator=='s.
    bool sharesKeyWith(const KQProviderItem& other) const
    {
        const auto same = [](const QString& a, const QString& b) {
            return a.constData() == b.constData() && a.size() == b.size();
        };
        return same(itemIdentifier, other.itemIdentifier) && same(filename, other.filename) &&
               same(parentItemIdentifier_, other.parentItemIdentifier_) && data->trashed == other.data->trashed &&
               data->isStarred == other.data->isStarred && data->isDownloading == other.data->isDownloading &&
               data->isUploading == other.data->isUploading;
    }
    std::size_t hashValue() const;

private:
    QString parentItemIdentifier_;
};

// A shared pointer and strings, each of which moves by its bytes: a list of rows shifts by memmove.
Q_DECLARE_TYPEINFO(KQProviderItem, Q_RELOCATABLE_TYPE);

std::size_t qHash(const KQProviderItem& item, std::size_t seed = 0) noexcept;

template <>
struct std::hash<KQProviderItem> {
    std::size_t operator()(const KQProviderItem& item) const noexcept { return qHash(item, 0); }
};

Q_DECLARE_METATYPE(KQProviderItem)
