#pragma once
// Typed Drive v3 resources as the client hands them out: every field optional, present
// exactly when the answer carried it. int64 fields arrive as JSON strings; times are
// RFC 3339. Listing pages, the hot path, are read straight from their text; everything else
// from a QJsonObject, by the same rules.

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace googleapi {

struct User {
    std::optional<QString> displayName;
    std::optional<QString> emailAddress;
    std::optional<QString> permissionId;
    std::optional<bool> me;

    static User fromJson(const QJsonObject& object);
    bool operator==(const User&) const = default;
};

struct ShortcutDetails {
    std::optional<QString> targetId;
    std::optional<QString> targetMimeType;

    static ShortcutDetails fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const ShortcutDetails&) const = default;
};

// The capabilities of the answer that the suite reads, by their Drive names.
struct Capabilities {
    enum Capability {
        CanAddChildren,
        CanCopy,
        CanDelete,
        CanDeleteChildren,
        CanDownload,
        CanEdit,
        CanListChildren,
        CanRemoveChildren,
        CanRename,
        CanShare,
        CanTrash,
        CanTrashChildren,
        CanUntrash,
        Count
    };
    std::array<std::optional<bool>, Count> values{};

    static QLatin1StringView name(Capability capability);
    std::optional<bool> value(Capability capability) const { return values[capability]; }
    static Capabilities fromJson(const QJsonObject& object);
    bool operator==(const Capabilities&) const = default;
};

struct File {
    std::optional<QString> kind;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> mimeType;
    std::optional<qint64> version;
    std::optional<QDateTime> createdTime;
    std::optional<QDateTime> modifiedTime;
    std::optional<QDateTime> viewedByMeTime;
    std::optional<QString> fileExtension;
    std::optional<qint64> size;
    std::optional<bool> trashed;
    std::optional<bool> starred;
    std::optional<bool> shared;
    std::optional<User> sharingUser;
    std::optional<QList<User>> owners;
    std::optional<QStringList> parents;
    std::optional<QString> webViewLink;
    std::optional<QString> thumbnailLink;
    std::optional<ShortcutDetails> shortcutDetails;
    std::optional<Capabilities> capabilities;
    // Private to this app's client id; sent in request bodies, not read from answers.
    std::optional<QMap<QString, QString>> appProperties;

    static File fromJson(const QJsonObject& object);
    // The present writable fields, for request bodies (create, copy, update).
    QJsonObject toJson() const;
    bool operator==(const File&) const = default;
};

struct FileList {
    std::optional<QString> kind;
    std::optional<QString> nextPageToken;
    std::optional<bool> incompleteSearch;
    std::optional<QList<File>> files;  // absent when the answer held no file list

    static FileList fromJson(const QJsonObject& object);
    // The same list read from the answer's text without a QJsonDocument; nullopt when the text
    // is not a well-formed JSON object, which fromJson's parse then reports.
    static std::optional<FileList> fromJsonText(QByteArrayView body);
    bool operator==(const FileList&) const = default;
};

struct StorageQuota {
    std::optional<qint64> limit;
    std::optional<qint64> usage;
    std::optional<qint64> usageInDrive;
    std::optional<qint64> usageInDriveTrash;
};

struct About {
    std::optional<QString> kind;
    std::optional<StorageQuota> storageQuota;
    std::optional<User> user;

    static About fromJson(const QJsonObject& object);
};

struct StartPageToken {
    std::optional<QString> kind;
    std::optional<QString> startPageToken;

    static StartPageToken fromJson(const QJsonObject& object);
};

// RFC 3339 date-times as Drive writes them ("2024-05-20T13:47:12.123Z", offsets allowed);
// an invalid QDateTime when the text is not one.
QDateTime parseRfc3339(QStringView text);
QString formatRfc3339(const QDateTime& time);

}  // namespace googleapi
