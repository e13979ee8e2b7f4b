/*
 * Holds one upload item's fields as given at construction, with setters for each. It also picks
 * the MIME type the upload sends from the content type stored in otherInfo.
 */
#include "datalayer/UploadFile.h"

#include "platform/ContentType.h"

namespace {
constexpr QLatin1StringView kFallbackMimeType{"binary/octet-stream"};
}

UploadFile::UploadFile(QString parentIdentifier, QString identifier, QString name, QUrl url, bool isFolder,
                       std::optional<QVariantMap> otherInfo)
    : m_parentIdentifier(std::move(parentIdentifier)),
      m_identifier(std::move(identifier)),
      m_name(std::move(name)),
      m_url(std::move(url)),
      m_isFolder(isFolder),
      m_otherInfo(std::move(otherInfo))
{
}

QString UploadFile::uploadMimeType() const
{
    if (m_otherInfo) {
        const QVariant value = m_otherInfo->value(QString(contentTypeKey));
        // Only a value stored as a platform::ContentType itself is used; a string or other variant
        // under the key falls through to the fallback.
        if (value.canConvert<platform::ContentType>() && value.metaType() == QMetaType::fromType<platform::ContentType>()) {
            const QString mimeType = value.value<platform::ContentType>().preferredMimeType();
            if (!mimeType.isEmpty())
                return mimeType;
        }
    }
    // Also reached when otherInfo is absent or its content type has no preferred MIME type.
    return QString(kFallbackMimeType);
}
