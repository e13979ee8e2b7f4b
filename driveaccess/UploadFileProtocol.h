#pragma once
// One file or folder to upload, as the data layer's UploadFile hands it to the Drive layer.
// Identifiers beginning with "fab#" are placeholders made by the data layer; any other is
// a Drive identifier.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class UploadFileProtocol {
public:
    virtual ~UploadFileProtocol() = default;

    static constexpr QLatin1StringView placeholderPrefix{"fab#"};
    static bool isPlaceholder(const QString& identifier) { return identifier.startsWith(placeholderPrefix); }

    // The folder to create the item in: a Drive identifier or a placeholder.
    virtual QString parentIdentifier() const = 0;
    virtual void setParentIdentifier(const QString& value) = 0;
    virtual QString identifier() const = 0;
    virtual void setIdentifier(const QString& value) = 0;
    virtual QString name() const = 0;
    virtual void setName(const QString& value) = 0;
    // The local file to send.
    virtual QUrl url() const = 0;
    virtual void setUrl(const QUrl& value) = 0;
    virtual bool isFolder() const = 0;
    virtual void setIsFolder(bool value) = 0;
    // The data layer's file attributes; not read by the Drive layer.
    virtual std::optional<QVariantMap> otherInfo() const = 0;
    virtual void setOtherInfo(std::optional<QVariantMap> value) = 0;
};
