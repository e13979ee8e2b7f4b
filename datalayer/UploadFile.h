#pragma once
// One file or folder of an upload as the data layer hands it to the Drive layer. Made by
// the database manager with a placeholder identifier; a plain record behind the protocol.

#include "driveaccess/UploadFileProtocol.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class UploadFile : public UploadFileProtocol {
public:
    // Keys of otherInfo, the local file's attributes.
    static constexpr QLatin1StringView sizeKey{"size"};
    static constexpr QLatin1StringView creationDateKey{"creationDate"};
    static constexpr QLatin1StringView modificationDateKey{"modificationDate"};
    static constexpr QLatin1StringView contentTypeKey{"contentType"};  // a platform::ContentType

    UploadFile(QString parentIdentifier, QString identifier, QString name, QUrl url, bool isFolder,
               std::optional<QVariantMap> otherInfo);

    QString parentIdentifier() const override { return m_parentIdentifier; }
    void setParentIdentifier(const QString& value) override { m_parentIdentifier = value; }
    QString identifier() const override { return m_identifier; }
    void setIdentifier(const QString& value) override { m_identifier = value; }
    QString name() const override { return m_name; }
    void setName(const QString& value) override { m_name = value; }
    QUrl url() const override { return m_url; }
    void setUrl(const QUrl& value) override { m_url = value; }
    bool isFolder() const override { return m_isFolder; }
    void setIsFolder(bool value) override { m_isFolder = value; }
    std::optional<QVariantMap> otherInfo() const override { return m_otherInfo; }
    void setOtherInfo(std::optional<QVariantMap> value) override { m_otherInfo = std::move(value); }

    // The MIME type to send: the preferred one of otherInfo's content type, when there is
    // one, else "binary/octet-stream".
    QString uploadMimeType() const;

private:
    QString m_parentIdentifier;
    QString m_identifier;
    QString m_name;
    QUrl m_url;
    bool m_isFolder = false;
    std::optional<QVariantMap> m_otherInfo;
};
