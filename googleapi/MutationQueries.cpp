/*
 * Builds Drive v3 requests as DriveQuery values. Each factory sets a path under files/ and its
 * query parameters, and sets an HTTP method only where it needs one. files.update also gets a JSON
 * body from the File metadata. Identifiers pass through the helpers below before they join a path.
 * The delete, update and permission-removal calls also ask for supportsAllDrives=true.
 */
#include "googleapi/MutationQueries.h"

#include <QUrl>

namespace googleapi::queries {

namespace {

QString encoded(const QString& text)
{
    // QUrl::toPercentEncoding escapes every character outside the unreserved set, '/' included, so
    // an identifier such as "a/b" becomes "a%2Fb" and cannot add a path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString filePath(const QString& fileId)
{
    return QStringLiteral("files/") + encoded(fileId);
}

}  // namespace

DriveQuery filesDelete(const QString& fileId)
{
    DriveQuery query;
    query.method = "DELETE";
    query.path = filePath(fileId);
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    return query;
}

DriveQuery filesUpdate(const QString& fileId, const File& metadata, const QString& addParents,
                       const QString& removeParents)
{
    DriveQuery query;
    query.method = "PATCH";
    query.path = filePath(fileId);
    query.jsonBody = metadata.toJson();
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    // Both must be given: with only one of them the parents stay as they are and the call changes
    // the metadata alone.
    if (!addParents.isEmpty() && !removeParents.isEmpty()) {
        query.setParameter(QStringLiteral("addParents"), addParents);
        query.setParameter(QStringLiteral("removeParents"), removeParents);
    }
    return query;
}

DriveQuery permissionsDelete(const QString& fileId, const QString& permissionId)
{
    DriveQuery query;
    query.method = "DELETE";
    query.path = filePath(fileId) + QStringLiteral("/permissions/") + encoded(permissionId);
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    return query;
}

DriveQuery filesExport(const QString& fileId, const QString& mimeType)
{
    DriveQuery query;
    query.path = filePath(fileId) + QStringLiteral("/export");
    query.setParameter(QStringLiteral("mimeType"), mimeType);
    return query;
}

DriveQuery filesGetMedia(const QString& fileId)
{
    DriveQuery query;
    query.path = filePath(fileId);
    query.setParameter(QStringLiteral("alt"), QStringLiteral("media"));
    return query;
}

DriveQuery filesGenerateIds(int count, ReservedKind kind)
{
    DriveQuery query;
    query.path = QStringLiteral("files/generateIds");
    // count goes out as given; no range is checked here.
    query.setParameter(QStringLiteral("count"), QString::number(count));
    query.setParameter(QStringLiteral("type"),
                       kind == ReservedKind::shortcuts ? QStringLiteral("shortcuts") : QStringLiteral("files"));
    return query;
}

}  // namespace googleapi::queries
