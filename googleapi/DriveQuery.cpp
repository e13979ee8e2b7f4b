/*
 * Builds the DriveQuery values for the Drive v3 calls the suite makes, and escapes text placed
 * inside a Drive search literal. Each factory starts from a default query (GET, API root), sets a
 * path, and adds only the parameters the caller gave, through setParameter. aboutGet sets refusal
 * instead of sending when it has no mask, and the service then answers with that text as an error.
 * Paths that carry a file id go through filePath, which percent-encodes the id.
 */
#include "googleapi/DriveQuery.h"

#include <QUrl>

namespace googleapi {

// A linear scan replaces the value in place, so a name set twice keeps the position where it was
// first set and holds the latest value. For example, setting pageToken to "a" and then "b" leaves
// the single pair ("pageToken", "b"); the listing code relies on this when it moves to the next
// page.
void DriveQuery::setParameter(const QString& name, const QString& value)
{
    for (auto& parameter : parameters) {
        if (parameter.first == name) {
            parameter.second = value;
            return;
        }
    }
    parameters.append({name, value});
}

// Returns the first pair with that name; nullopt means the name is absent, which is not the same
// as a present empty value.
std::optional<QString> DriveQuery::parameter(const QString& name) const
{
    for (const auto& parameter : parameters) {
        if (parameter.first == name)
            return parameter.second;
    }
    return std::nullopt;
}

namespace queries {

namespace {

// Drive file identifiers are URL-safe, but a caller's text is not trusted to be one.
QString filePath(const QString& fileId)
{
    // toPercentEncoding also encodes "/", so an id "a/b" becomes "files/a%2Fb" and stays one path
    // segment.
    return QStringLiteral("files/") + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
}

}  // namespace

DriveQuery filesList(const FilesListParameters& p)
{
    DriveQuery query;
    query.path = QStringLiteral("files");
    if (!p.q.isEmpty())
        query.setParameter(QStringLiteral("q"), p.q);
    // A zero or negative size sends no pageSize at all.
    if (p.pageSize > 0)
        query.setParameter(QStringLiteral("pageSize"), QString::number(p.pageSize));
    if (!p.pageToken.isEmpty())
        query.setParameter(QStringLiteral("pageToken"), p.pageToken);
    if (!p.orderBy.isEmpty())
        query.setParameter(QStringLiteral("orderBy"), p.orderBy);
    // The flags are only ever sent as "true"; false sends nothing.
    if (p.supportsAllDrives)
        query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    if (p.includeItemsFromAllDrives)
        query.setParameter(QStringLiteral("includeItemsFromAllDrives"), QStringLiteral("true"));
    if (!p.fields.isEmpty())
        query.setParameter(QStringLiteral("fields"), p.fields);
    return query;
}

DriveQuery filesGet(const QString& fileId, const QString& fields)
{
    DriveQuery query;
    query.path = filePath(fileId);
    if (!fields.isEmpty())
        query.setParameter(QStringLiteral("fields"), fields);
    return query;
}

DriveQuery aboutGet(const QString& fields)
{
    DriveQuery query;
    query.path = QStringLiteral("about");
    // Trimming means a mask of only spaces is refused too, and the query then carries no fields
    // parameter.
    if (fields.trimmed().isEmpty())
        query.refusal = QStringLiteral("about.get needs a field mask");
    else
        query.setParameter(QStringLiteral("fields"), fields);
    return query;
}

DriveQuery changesGetStartPageToken()
{
    DriveQuery query;
    query.path = QStringLiteral("changes/startPageToken");
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    return query;
}

DriveQuery filesCreate(const File& metadata, const QString& fields)
{
    DriveQuery query;
    query.method = "POST";
    query.path = QStringLiteral("files");
    // The body holds only the metadata's present writable fields; the service sends it as compact
    // JSON.
    query.jsonBody = metadata.toJson();
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    if (!fields.isEmpty())
        query.setParameter(QStringLiteral("fields"), fields);
    return query;
}

DriveQuery filesCopy(const QString& fileId, const File& metadata, const QString& fields)
{
    DriveQuery query;
    query.method = "POST";
    // For example, id "abc" gives "files/abc/copy".
    query.path = filePath(fileId) + QStringLiteral("/copy");
    query.jsonBody = metadata.toJson();
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    if (!fields.isEmpty())
        query.setParameter(QStringLiteral("fields"), fields);
    return query;
}

}  // namespace queries

QString escapeQueryLiteral(const QString& text)
{
    QString escaped;
    // The four extra characters cover a few escapes; more escapes simply grow the string.
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        // Each backslash or quote gets one backslash in front of it, and the original character
        // always follows, so nothing is escaped twice: a'b\c becomes a\'b\\c.
        if (c == u'\\' || c == u'\'')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

}  // namespace googleapi
