#pragma once
// The item dictionary: one Drive file as the Drive layer hands it to the data layer. A key
// is present only when its rule gives a value, so every entry is optional; the keys are
// the fixed texts below. Kept as a plain struct rather than a variant map because folder
// listings make thousands of them per page; toVariantMap() gives the generic form.

#include <QDateTime>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTypeInfo>
#include <QVariantMap>

#include <array>
#include <optional>

// The capability map of an item: the Drive capabilities the answer carried, by Drive name.
struct KQItemCapabilities {
    static constexpr int count = 11;
    static constexpr std::array<QLatin1StringView, count> names{
        QLatin1StringView("canCopy"),         QLatin1StringView("canAddChildren"),
        QLatin1StringView("canDelete"),       QLatin1StringView("canDeleteChildren"),
        QLatin1StringView("canDownload"),     QLatin1StringView("canListChildren"),
        QLatin1StringView("canRemoveChildren"), QLatin1StringView("canRename"),
        QLatin1StringView("canTrash"),        QLatin1StringView("canUntrash"),
        QLatin1StringView("canTrashChildren")};
    std::array<std::optional<bool>, count> values{};

    std::optional<bool> value(QLatin1StringView name) const;
    QMap<QString, bool> toMap() const;
    bool operator==(const KQItemCapabilities&) const = default;
};

struct KQItemDictionary {
    static constexpr QLatin1StringView filenameKey{"filename"};
    static constexpr QLatin1StringView identifierKey{"identifier"};
    static constexpr QLatin1StringView versionKey{"version"};
    static constexpr QLatin1StringView mimeTypeKey{"mimeType"};
    static constexpr QLatin1StringView createdTimeKey{"createdTime"};
    static constexpr QLatin1StringView fileExtensionKey{"fileExtension"};
    static constexpr QLatin1StringView modifiedTimeKey{"modifiedTime"};
    static constexpr QLatin1StringView viewedByMeTimeKey{"viewedByMeTime"};
    static constexpr QLatin1StringView documentSizeKey{"documentSize"};
    static constexpr QLatin1StringView sharedKey{"shared"};
    static constexpr QLatin1StringView trashedKey{"trashed"};
    static constexpr QLatin1StringView starredKey{"starred"};
    static constexpr QLatin1StringView webViewLinkKey{"webViewLink"};
    static constexpr QLatin1StringView thumbnailLinkKey{"thumbnailLink"};
    static constexpr QLatin1StringView sharingUserKey{"sharingUser"};
    static constexpr QLatin1StringView shortcutTargetIDKey{"shortcutDetails_targetID"};
    static constexpr QLatin1StringView shortcutTargetMimeTypeKey{"shortcutDetails_targetMimeType"};
    static constexpr QLatin1StringView ownerKey{"owner"};
    static constexpr QLatin1StringView capabilitiesKey{"capabilities"};
    static constexpr QLatin1StringView parentFolderIDKey{"parentFolderID"};

    std::optional<QString> filename;
    std::optional<QString> identifier;
    std::optional<qint64> version;
    std::optional<QString> mimeType;
    std::optional<QDateTime> createdTime;
    std::optional<QString> fileExtension;
    std::optional<QDateTime> modifiedTime;
    std::optional<QDateTime> viewedByMeTime;
    std::optional<qint64> documentSize;
    std::optional<bool> shared;
    std::optional<bool> trashed;
    std::optional<bool> starred;
    std::optional<QString> webViewLink;
    std::optional<QString> thumbnailLink;
    std::optional<QString> sharingUser;
    std::optional<QString> shortcutTargetID;
    std::optional<QString> shortcutTargetMimeType;
    std::optional<QString> owner;
    std::optional<KQItemCapabilities> capabilities;
    std::optional<QString> parentFolderID;  // every converted item has one; an empty dictionary has none

    // The present keys, in the order they are added.
    QStringList keys() const;
    bool isEmpty() const { return keys().isEmpty(); }
    // Texts as QString, numbers as qint64, booleans as bool, dates as QDateTime, the
    // capabilities as a QMap<QString, bool> in a QVariantMap.
    QVariantMap toVariantMap() const;

    bool operator==(const KQItemDictionary&) const = default;
};

// Every member moves by its bytes alone, so a listing's pages are gathered by reallocation.
Q_DECLARE_TYPEINFO(KQItemDictionary, Q_RELOCATABLE_TYPE);
