#pragma once
// The record of one Drive item as every program sees it: a file, folder, Google-native
// document, shortcut, a placeholder Drive has not confirmed yet, or one of the pseudo-items
// standing for the Trash, "Shared With Me" and a search in progress. A plain value; the
// mirror holds many thousands, so it carries nothing beyond its fields and keeps the rare
// ones small.

#include "platform/ContentType.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QTypeInfo>

#include <memory>
#include <optional>

struct GData {
    // The last transfer's failure, kept out of line: almost no record has one, and held inline
    // it would add 72 bytes to every record of the mirror. Reads like an optional error.
    class TransferError {
    public:
        TransferError() = default;
        TransferError(std::nullopt_t) {}
        TransferError(platform::Error error) : m_error(std::make_unique<platform::Error>(std::move(error))) {}
        TransferError(const std::optional<platform::Error>& error)
            : m_error(error ? std::make_unique<platform::Error>(*error) : nullptr) {}
        TransferError(const TransferError& other)
            : m_error(other.m_error ? std::make_unique<platform::Error>(*other.m_error) : nullptr) {}
        TransferError(TransferError&&) noexcept = default;
        TransferError& operator=(const TransferError& other) {
            if (this != &other)
                m_error = other.m_error ? std::make_unique<platform::Error>(*other.m_error) : nullptr;
            return *this;
        }
        TransferError& operator=(TransferError&&) noexcept = default;

        bool has_value() const { return m_error != nullptr; }
        explicit operator bool() const { return has_value(); }
        const platform::Error& operator*() const { return *m_error; }
        platform::Error& operator*() { return *m_error; }
        const platform::Error* operator->() const { return m_error.get(); }
        platform::Error* operator->() { return m_error.get(); }
        void reset() { m_error.reset(); }
        operator std::optional<platform::Error>() const {
            return m_error ? std::optional<platform::Error>(*m_error) : std::nullopt;
        }

    private:
        std::unique_ptr<platform::Error> m_error;
    };

    QString filename;  // as Drive holds it, without any extension we add for display
    QString identifier;
    QString owner;
    QMap<QString, bool> capabilities;  // empty: nothing known, so everything is allowed
    qint64 version = 0;
    QString mimeType;
    QDateTime createdTime;
    QDateTime modifiedTime;
    QDateTime lastOpened;  // Drive's viewedByMeTime
    QString fileExtension;
    qint64 size = 0;
    QString shortcut_targetID;
    QString shortcut_targetMimeType;
    bool trashed = false;
    QString parentFolderID;
    bool isDownloaded = false;
    bool isDownloading = false;
    bool isUploading = false;
    TransferError downloadingError;
    bool isStarred = false;
    bool isShared = false;
    QString sharingUser;
    QString thumbnailLink;
    QString webViewLink;

    static constexpr QLatin1StringView rootGenericIdentifier{"root"};
    static constexpr QLatin1StringView trashItemIdentifier{"Special-Trash-Identifier"};
    static constexpr QLatin1StringView trashMimeType{"application/internal.trash"};
    static constexpr QLatin1StringView sharedWithMeItemIdentifier{"shared-with-me"};
    static constexpr QLatin1StringView sharedWithMeMimeType{"application/internal.sharedwithme"};
    static constexpr QLatin1StringView searchingItemIdentifier{"searching-items"};
    static constexpr QLatin1StringView searchingMimeType{"application/internal.searching"};

    // Built on every call, so their dates are the time of the call.
    static GData trashItem();
    static GData sharedWithMeItem();
    static GData searchingItem();

    // A folder shown at once under a placeholder identifier while Drive creates it.
    static GData newFolder(const QString& identifier, const QString& name, const QString& owner,
                           const QString& parentIdentifier);

    // The content type of a Drive MIME type (exact, case-sensitive match on Google's types).
    static platform::ContentType utType(const QString& mimeType);
    platform::ContentType utType() const;       // of mimeType
    platform::ContentType sortcutType() const;  // of shortcut_targetMimeType

    // Every field but downloadingError, keyed by field name; dates as ISO 8601 text in UTC
    // with milliseconds. Decoding needs all 23 keys with values of their type; otherwise
    // it fails and says why in `error`.
    QJsonObject toJson() const;
    static std::optional<GData> fromJson(const QJsonObject& object, QString* error = nullptr);
};

// Every member moves by its bytes alone, so lists of records grow by reallocation.
Q_DECLARE_TYPEINFO(GData, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(GData)
