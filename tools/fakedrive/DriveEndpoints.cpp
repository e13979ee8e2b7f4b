// The Drive v3 side of the fake server: files, about, changes, permissions, export,
// media download, and the multipart and resumable uploads.

#include "tools/fakedrive/FakeDriveServerPrivate.h"
#include "tools/fakedrive/Multipart.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <utility>

namespace fakedrive {

namespace {

// The scopes authenticate weighs beside kDriveScope: file access counts as full, readonly allows
// reads with content, the two metadata scopes reads without content.
const QString kDriveFileScope = "https://www.googleapis.com/auth/drive.file";
const QString kDriveReadonlyScope = "https://www.googleapis.com/auth/drive.readonly";
const QString kDriveMetadataReadonlyScope = "https://www.googleapis.com/auth/drive.metadata.readonly";
const QString kDriveMetadataScope = "https://www.googleapis.com/auth/drive.metadata";

// 204 with no body, the answer to a successful delete.
HttpResponse noContent()
{
    HttpResponse r;
    r.status = 204;
    return r;
}

// Drive's 404 for a file id the caller cannot see, naming fileId as the parameter.
HttpResponse notFound(const QString& id)
{
    return googleError(404, "notFound", QStringLiteral("File not found: %1.").arg(id), "fileId");
}

// An empty message falls back to Drive's plain "Invalid Value".
HttpResponse invalidValue(const QString& parameter, const QString& message = {})
{
    return googleError(400, "invalid", message.isEmpty() ? QStringLiteral("Invalid Value") : message, parameter);
}

HttpResponse insufficientFilePermissions()
{
    return googleError(403, "insufficientFilePermissions", "The user does not have sufficient permissions for this file.");
}

// out is cleared first, so an absent parameter reads as false with no error; only the exact words
// true and false are accepted, so "True" or "1" gives 400.
std::optional<HttpResponse> readBool(const HttpRequest& request, const QString& name, bool* out)
{
    *out = false;
    if (!request.hasQueryItem(name))
        return std::nullopt;
    const QString v = request.queryValue(name);
    if (v == QLatin1String("true"))
        *out = true;
    else if (v != QLatin1String("false"))
        return invalidValue(name, QStringLiteral("Invalid value '%1'. Values must be true or false.").arg(v));
    return std::nullopt;
}

// Reads the JSON object of a request body; an empty body is an empty object.
std::optional<HttpResponse> readJsonObject(const QByteArray& contentType, const QByteArray& body, QJsonObject* out)
{
    *out = {};
    // A blank body is an empty object whatever its Content-Type.
    if (body.trimmed().isEmpty())
        return std::nullopt;
    // A body with content must be declared application/json, else Drive's badContent 400.
    if (mediaType(contentType) != "application/json")
        return googleError(400, "badContent",
                           QStringLiteral("Media type '%1' is not supported. Valid media types: [application/json]")
                               .arg(QString::fromLatin1(mediaType(contentType))));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Syntax errors and JSON that is not an object both give parseError.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return googleError(400, "parseError", "Parse Error");
    *out = doc.object();
    return std::nullopt;
}

// An empty fields string uses fallback. A selection that does not parse, or that names a field
// unknown to file resources, gives 400 before anything else happens.
std::optional<HttpResponse> fileMask(const QString& fields, const QString& fallback, FieldMask* out)
{
    QString error;
    const auto mask = FieldMask::parse(fields.isEmpty() ? fallback : fields, &error);
    if (!mask)
        return googleError(400, "invalidParameter", "Invalid field selection: " + error, "fields");
    const QString unknown = mask->unknownField(FakeDriveModel::fileFieldNames());
    if (!unknown.isEmpty())
        return googleError(400, "invalidParameter", "Invalid field selection " + unknown, "fields");
    *out = *mask;
    return std::nullopt;
}

// The selection for single-file answers when the caller names no fields.
const QString kDefaultFileFields = "kind,id,name,mimeType";

// Fields a client may not set; Drive refuses the whole request when the body holds one.
const QSet<QString>& readOnlyFields()
{
    static const QSet<QString> fields = {"size", "version", "capabilities", "owners", "sharingUser", "shared",
        "webViewLink", "webContentLink", "thumbnailLink", "iconLink", "fileExtension", "fullFileExtension",
        "md5Checksum", "sha1Checksum", "sha256Checksum", "quotaBytesUsed", "ownedByMe", "permissions",
        "permissionIds", "headRevisionId", "hasThumbnail", "spaces", "explicitlyTrashed", "sharedWithMeTime",
        "modifiedByMe", "viewedByMe", "lastModifyingUser", "trashingUser", "trashedTime", "isAppAuthorized",
        "exportLinks", "hasAugmentedPermissions", "thumbnailVersion", "imageMediaMetadata", "videoMediaMetadata",
        "linkShareMetadata", "labelInfo", "resourceKey", "modifiedByMeTime"};
    return fields;
}

std::optional<HttpResponse> checkWritable(const QJsonObject& body, bool creating)
{
    // The first offending key, in the object's iteration order, decides which of the two messages
    // is given.
    for (auto it = body.begin(); it != body.end(); ++it) {
        // On update, parents is refused with a hint at addParents and removeParents; on create it
        // is allowed.
        if (it.key() == QLatin1String("parents") && !creating)
            return googleError(403, "fieldNotWritable",
                               "The parents field is not directly writable in update requests. Use the addParents "
                               "and removeParents parameters instead.");
        // id may be given only when creating; the read-only fields are refused in both cases.
        if ((it.key() == QLatin1String("id") && !creating) || readOnlyFields().contains(it.key()))
            return googleError(403, "fieldNotWritable", "The resource body includes fields which are not directly writable.");
    }
    return std::nullopt;
}

// True when any owner of the file has this email.
bool ownedBy(const FakeFile& f, const QString& email)
{
    for (const FakeUser& o : f.owners)
        if (o.emailAddress == email)
            return true;
    return false;
}

// The export formats Drive offers per Google document kind.
QStringList exportFormats(const QString& mimeType)
{
    static const QHash<QString, QStringList> formats = {
        {"application/vnd.google-apps.document",
         {"application/rtf", "application/vnd.oasis.opendocument.text", "text/html", "application/pdf",
          "text/markdown", "application/epub+zip", "application/zip",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "text/plain"}},
        {"application/vnd.google-apps.spreadsheet",
         {"application/x-vnd.oasis.opendocument.spreadsheet", "text/tab-separated-values", "application/pdf",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "text/csv", "application/zip",
          "application/vnd.oasis.opendocument.spreadsheet"}},
        {"application/vnd.google-apps.presentation",
         {"application/vnd.oasis.opendocument.presentation", "application/pdf",
          "application/vnd.openxmlformats-officedocument.presentationml.presentation", "text/plain"}},
        {"application/vnd.google-apps.drawing", {"application/pdf", "image/jpeg", "image/png", "image/svg+xml"}},
        {"application/vnd.google-apps.script", {"application/vnd.google-apps.script+json"}},
        {"application/vnd.google-apps.jam", {"application/pdf"}},
        {"application/vnd.google-apps.site", {"text/plain"}},
        {"application/vnd.google-apps.form", {"application/zip"}},
    };
    // A type not listed yields an empty list, which exportFile treats as not exportable.
    return formats.value(mimeType);
}

// Stored content is returned as it is, whatever the target. Without it a small synthetic body is
// made from the name: a PDF skeleton, a text line, or for every other target four fixed bytes
// followed by the name.
QByteArray exportBytes(const FakeFile& f, const QString& target)
{
    if (!f.content.isEmpty())
        return f.content;
    if (target == QLatin1String("application/pdf"))
        return "%PDF-1.4\n% " + f.name.toUtf8() + "\n%%EOF\n";
    if (target.startsWith(QLatin1String("text/")))
        return f.name.toUtf8() + "\n";
    return "PK\x03\x04" + f.name.toUtf8();
}

// One orderBy key and its direction.
struct OrderKey {
    QString key;
    bool descending = false;
};

// Comma-separated keys, each optionally followed by asc or desc. "folder,name desc" gives folder
// ascending then name descending; an unknown key, a third word or another direction word rejects
// the whole text, and empty text gives no keys.
std::optional<QList<OrderKey>> parseOrderBy(const QString& text)
{
    static const QStringList keys = {"createdTime", "folder", "modifiedByMeTime", "modifiedTime", "name",
                                     "name_natural", "quotaBytesUsed", "recency", "sharedWithMeTime", "starred",
                                     "viewedByMeTime"};
    QList<OrderKey> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = piece.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2 || !keys.contains(words[0])
            || (words.size() == 2 && words[1] != QLatin1String("desc") && words[1] != QLatin1String("asc")))
            return std::nullopt;
        out.append({words[0], words.size() == 2 && words[1] == QLatin1String("desc")});
    }
    return out;
}

// Invalid times sort as the earliest possible instant; two invalid times compare as equal.
int compareTimes(const QDateTime& a, const QDateTime& b)
{
    const qint64 x = a.isValid() ? a.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 y = b.isValid() ? b.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns the ascending comparison for one key, negated for desc. name_natural sorts like name,
// modifiedByMeTime uses modifiedTime, recency takes the later of modifiedTime and viewedByMeTime,
// and quotaBytesUsed compares size.
int compareBy(const OrderKey& k, const FakeFile& a, const FakeFile& b)
{
    // folder and starred subtract a's flag from b's, so flagged items come first ascending: a
    // starred and b not gives 0 - 1 = -1.
    int c = 0;
    if (k.key == QLatin1String("folder"))
        c = int(b.isFolder()) - int(a.isFolder());  // folders first when ascending
    else if (k.key == QLatin1String("name") || k.key == QLatin1String("name_natural"))
        c = a.name.compare(b.name, Qt::CaseInsensitive);
    else if (k.key == QLatin1String("createdTime"))
        c = compareTimes(a.createdTime, b.createdTime);
    else if (k.key == QLatin1String("modifiedTime") || k.key == QLatin1String("modifiedByMeTime"))
        c = compareTimes(a.modifiedTime, b.modifiedTime);
    else if (k.key == QLatin1String("viewedByMeTime"))
        c = compareTimes(a.viewedByMeTime, b.viewedByMeTime);
    else if (k.key == QLatin1String("sharedWithMeTime"))
        c = compareTimes(a.sharedWithMeTime, b.sharedWithMeTime);
    else if (k.key == QLatin1String("recency"))
        c = compareTimes(std::max(a.modifiedTime, a.viewedByMeTime), std::max(b.modifiedTime, b.viewedByMeTime));
    else if (k.key == QLatin1String("starred"))
        c = int(b.starred) - int(a.starred);
    else if (k.key == QLatin1String("quotaBytesUsed"))
        c = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    return k.descending ? -c : c;
}

// The token is base64url of "v1:", the first 16 hex digits of the SHA-1 of the listing key, ":"
// and the offset, so it only works for the listing it came from; offset 100 names the second page
// of 100.
QString pageTokenFor(const QString& key, qsizetype offset)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QString::fromLatin1(("v1:" + hash + ":" + QByteArray::number(offset))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The inverse of pageTokenFor: a wrong version, a hash of another listing key, or a non-numeric or
// negative offset gives nullopt. An offset past the end is accepted and gives an empty page.
std::optional<qsizetype> offsetOf(const QString& token, const QString& key)
{
    const QByteArray raw = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
    const QList<QByteArray> parts = raw.split(':');
    if (parts.size() != 3 || parts[0] != "v1"
        || parts[1] != QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
        return std::nullopt;
    bool ok = false;
    const qsizetype offset = parts[2].toLongLong(&ok);
    if (!ok || offset < 0)
        return std::nullopt;
    return offset;
}

}  // namespace

// ---- Requests that need a signed-in account

namespace {

// The account a request was authenticated as.
struct Caller {
    QString email;
};

}  // namespace

// Errors come in order: a missing header, a non-Bearer value, then an unknown or expired token or
// one whose account is gone, all 401; only then are scopes weighed, with 403 when they fall short.
// Full or file scope allows everything, readonly any read, the metadata scopes only reads without
// content, so GET with alt=media under metadata.readonly gets 403.
static std::optional<HttpResponse> authenticate(const FakeDriveServer::Private& d, const HttpRequest& request,
                                                bool write, bool media, Caller* caller)
{
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty())
        return googleError(401, "authError",
                           "Request is missing required authentication credential. Expected OAuth 2 access token, "
                           "login cookie or other valid authentication credential.",
                           "Authorization", "header");
    if (!authorization.startsWith("Bearer "))
        return googleError(401, "authError", "Invalid Credentials", "Authorization", "header");
    // The token is what follows "Bearer ", trimmed.
    const auto it = d.accessTokens.constFind(QString::fromLatin1(authorization.mid(7).trimmed()));
    // A token whose expiry equals the model's now already counts as expired.
    if (it == d.accessTokens.constEnd() || it->expiry <= d.model.now() || !d.model.hasAccount(it->email))
        return googleError(401, "authError", "Invalid Credentials", "Authorization", "header");
    const QStringList& s = it->scopes;
    bool allowed = s.contains(kDriveScope) || s.contains(kDriveFileScope);
    allowed = allowed || (!write && s.contains(kDriveReadonlyScope));
    allowed = allowed || (!write && !media && (s.contains(kDriveMetadataReadonlyScope) || s.contains(kDriveMetadataScope)));
    if (!allowed)
        return googleError(403, "insufficientPermissions", "Request had insufficient authentication scopes.");
    caller->email = it->email;
    return std::nullopt;
}

namespace {

// Handlers for one request of one account.
class DriveCall {
public:
    // Dereferences the model's account for caller without a check: the account must exist, which
    // authenticate and the upload session's hasAccount test establish before one is built.
    DriveCall(FakeDriveServer::Private& server, const QString& caller)
        : d(server), email(caller), account(*server.model.account(caller))
    {
    }

    HttpResponse about(const HttpRequest& request);
    HttpResponse startPageToken(const HttpRequest& request);
    HttpResponse list(const HttpRequest& request);
    HttpResponse generateIds(const HttpRequest& request);
    HttpResponse get(const HttpRequest& request, const QString& id);
    HttpResponse download(const HttpRequest& request, const FakeFile& f);
    HttpResponse copy(const HttpRequest& request, const QString& id);
    HttpResponse exportFile(const HttpRequest& request, const QString& id);
    HttpResponse remove(const QString& id);
    HttpResponse permissions(const QString& id);
    HttpResponse removePermission(const QString& id, const QString& permissionId);

    // Shared by metadata requests and uploads. `media` is absent for metadata only.
    std::optional<HttpResponse> checkCreate(const QJsonObject& metadata, qint64 mediaSize);
    // The check methods change nothing and the commit methods assume their check passed, so
    // callers run checkCreate before commitCreate and checkUpdate before commitUpdate on the same
    // input.
    HttpResponse commitCreate(const QJsonObject& metadata, const std::optional<QByteArray>& media,
                              const QString& mediaType, const QString& fields);
    // mediaSize -1 means no media at all; 0 or more means content of that size replaces the
    // file's.
    std::optional<HttpResponse> checkUpdate(const QString& id, const QJsonObject& metadata, const QString& addParents,
                                            const QString& removeParents, qint64 mediaSize);
    HttpResponse commitUpdate(const QString& id, const QJsonObject& metadata, const QString& addParents,
                              const QString& removeParents, const std::optional<QByteArray>& media,
                              const QString& fields);

private:
    HttpResponse fileAnswer(const QString& id, const QString& fields);
    std::optional<HttpResponse> checkQuota(qint64 extra) const;

    // d gives the model, the listing cache and the search lag state; account refers into the
    // model, so it stays valid only while that account exists.
    FakeDriveServer::Private& d;
    QString email;
    FakeAccount& account;
};

// f is not checked: each caller passes the id of a file that exists. Only get can reach the mask
// error branch, since the commit methods parse the same mask before changing anything.
HttpResponse DriveCall::fileAnswer(const QString& id, const QString& fields)
{
    FieldMask mask;
    if (auto error = fileMask(fields, kDefaultFileFields, &mask))
        return *error;
    // The resource is built with the mask at hand, then apply keeps only the selected fields.
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    return jsonResponse(200, mask.apply(d.model.resource(email, *f, &mask)));
}

// Only growth is checked: zero or negative extra is never refused, even when the account is
// already over. With limit 100, 60 used in Drive and 30 outside, extra 10 reaches exactly 100 and
// passes, extra 11 is refused.
std::optional<HttpResponse> DriveCall::checkQuota(qint64 extra) const
{
    const QuotaUsage usage = d.model.quotaUsage(email);
    if (extra > 0 && usage.usageInDrive + account.quotaUsageOutsideDrive + extra > account.quotaLimit)
        return googleError(403, "storageQuotaExceeded", "The user's Drive storage quota has been exceeded.");
    return std::nullopt;
}

HttpResponse DriveCall::about(const HttpRequest& request)
{
    // Drive insists on a fields selection for about.get.
    if (!request.hasQueryItem("fields") || request.queryValue("fields").isEmpty())
        return googleError(400, "required", "The 'fields' parameter is required for this method.", "fields");
    QString error;
    const auto mask = FieldMask::parse(request.queryValue("fields"), &error);
    if (!mask)
        return googleError(400, "invalidParameter", "Invalid field selection: " + error, "fields");
    // The about fields a selection may name; any other top-level name is refused.
    static const QSet<QString> known = {"kind", "user", "storageQuota", "maxUploadSize", "importFormats",
                                        "exportFormats", "appInstalled", "canCreateDrives", "folderColorPalette",
                                        "maxImportSizes", "driveThemes", "canCreateTeamDrives", "teamDriveThemes"};
    const QString unknown = mask->unknownField(known);
    if (!unknown.isEmpty())
        return googleError(400, "invalidParameter", "Invalid field selection " + unknown, "fields");
    const QuotaUsage usage = d.model.quotaUsage(email);
    QJsonObject exports;
    // Only these four document kinds are listed, although exportFormats knows more.
    for (const char* kind : {"application/vnd.google-apps.document", "application/vnd.google-apps.spreadsheet",
                                "application/vnd.google-apps.presentation", "application/vnd.google-apps.drawing"})
        exports.insert(QLatin1String(kind), QJsonArray::fromStringList(exportFormats(QString::fromLatin1(kind))));
    // The quota numbers go out as decimal strings; usage is the Drive usage plus what the account
    // uses outside it.
    const QJsonObject about{
        {"kind", "drive#about"},
        {"user", QJsonObject{{"kind", "drive#user"},
                             {"displayName", account.displayName},
                             {"me", true},
                             {"permissionId", account.permissionId},
                             {"emailAddress", email}}},
        {"storageQuota", QJsonObject{{"limit", QString::number(account.quotaLimit)},
                                     {"usage", QString::number(usage.usageInDrive + account.quotaUsageOutsideDrive)},
                                     {"usageInDrive", QString::number(usage.usageInDrive)},
                                     {"usageInDriveTrash", QString::number(usage.usageInDriveTrash)}}},
        {"maxUploadSize", QString::number(5497558138880LL)},
        {"appInstalled", false},
        {"canCreateDrives", true},
        {"exportFormats", exports},
        {"importFormats", QJsonObject{}},
    };
    // The mask trims the full about object to the selected fields.
    return jsonResponse(200, mask->apply(about));
}

HttpResponse DriveCall::startPageToken(const HttpRequest& request)
{
    // The start token is the account's change counter as a decimal string.
    const QJsonObject answer{{"kind", "drive#startPageToken"}, {"startPageToken", QString::number(account.changeCounter)}};
    // Without fields the whole answer is sent; with them only kind and startPageToken may be
    // named.
    if (!request.hasQueryItem("fields"))
        return jsonResponse(200, answer);
    QString error;
    const auto mask = FieldMask::parse(request.queryValue("fields"), &error);
    if (!mask || !mask->unknownField({"kind", "startPageToken"}).isEmpty())
        return googleError(400, "invalidParameter", "Invalid field selection", "fields");
    return jsonResponse(200, mask->apply(answer));
}

HttpResponse DriveCall::list(const HttpRequest& request)
{
    // Default 100, allowed 1 to 1000; a non-number such as "abc" fails toInt and gets the same
    // 400.
    int pageSize = 100;
    if (request.hasQueryItem("pageSize")) {
        bool ok = false;
        pageSize = request.queryValue("pageSize").toInt(&ok);
        if (!ok || pageSize < 1 || pageSize > 1000)
            return invalidValue("pageSize", QStringLiteral("Invalid value '%1'. Values must be within the range: [1, 1000]")
                                                .arg(request.queryValue("pageSize")));
    }
    // The four shared-drive flags are only checked for a valid value; each read overwrites flag
    // and the result is not used.
    bool flag = false;
    for (const char* name : {"supportsAllDrives", "includeItemsFromAllDrives", "supportsTeamDrives", "includeTeamDriveItems"})
        if (auto error = readBool(request, QString::fromLatin1(name), &flag))
            return *error;
    const QString corpora = request.queryValue("corpora");
    // Only four corpora values are accepted; an empty one means none was given.
    if (!corpora.isEmpty() && corpora != QLatin1String("user") && corpora != QLatin1String("allDrives")
        && corpora != QLatin1String("domain") && corpora != QLatin1String("drive"))
        return invalidValue("corpora");
    // The fake has no shared drives, so any driveId or corpora=drive is a 404.
    if (request.hasQueryItem("driveId") || corpora == QLatin1String("drive"))
        return googleError(404, "notFound", "Shared drive not found: " + request.queryValue("driveId"), "driveId");
    const QString spaces = request.queryValue("spaces");
    if (!spaces.isEmpty() && spaces != QLatin1String("drive") && spaces != QLatin1String("appDataFolder"))
        return invalidValue("spaces");

    QString error;
    const QString q = request.queryValue("q");
    const auto query = DriveQuery::parse(q, &error);
    // A query the parser refuses is a plain invalid q.
    if (!query)
        return invalidValue("q", "Invalid Value");
    const QString orderText = request.queryValue("orderBy");
    // An empty orderBy gives no keys, leaving the name-then-id order of the sort below.
    const auto order = parseOrderBy(orderText);
    if (!order)
        return invalidValue("orderBy", "Invalid Value");

    // Without fields, the listing kind, incompleteSearch, nextPageToken and four fields of each
    // file.
    const auto mask = FieldMask::parse(request.hasQueryItem("fields") ? request.queryValue("fields")
                                                                      : "kind,incompleteSearch,nextPageToken,files(kind,id,name,mimeType)",
                                       &error);
    if (!mask)
        return googleError(400, "invalidParameter", "Invalid field selection: " + error, "fields");
    // Top-level names are checked against the list answer and names under files against the file
    // fields.
    const QString unknown = mask->unknownField({"kind", "nextPageToken", "incompleteSearch", "files"},
                                               {{"files", FakeDriveModel::fileFieldNames()}});
    if (!unknown.isEmpty())
        return googleError(400, "invalidParameter", "Invalid field selection " + unknown, "fields");

    // One listing is identified by caller, q, orderBy and spaces; pageSize and fields are not part
    // of it, so later pages may change either and keep their token.
    const QString key = email + QLatin1Char('\n') + q + QLatin1Char('\n') + orderText + QLatin1Char('\n') + spaces;
    qsizetype offset = 0;
    // A token from another listing or a damaged one is an invalid pageToken.
    if (request.hasQueryItem("pageToken")) {
        const auto parsed = offsetOf(request.queryValue("pageToken"), key);
        if (!parsed)
            return invalidValue("pageToken");
        offset = *parsed;
    }

    // A search leaves out what was made too recently for it; a lagging search is no cached one.
    for (auto it = d.hiddenFromSearch.begin(); it != d.hiddenFromSearch.end();)
        it = it->hasExpired() ? d.hiddenFromSearch.erase(it) : std::next(it);
    // Only a non-blank query lags, and only while some new file is still hidden; a plain listing
    // shows everything.
    const bool lagging = !q.trimmed().isEmpty() && !d.hiddenFromSearch.isEmpty();

    // Pages of one listing share the sorted result until the Drive changes.
    ListCacheEntry& cached = d.listCache[key];
    // The list is rebuilt when the search lags, when the model has changed since the entry was
    // filled, or when the entry holds no ids, so an empty result is always recomputed.
    if (lagging || cached.generation != d.model.generation() || cached.ids.isEmpty()) {
        QList<const FakeFile*> matches;
        // The root folder itself never appears in a listing, and a lagging search skips files
        // still hidden.
        auto consider = [&](const FakeFile& f) {
            if (f.id != account.rootId && query->matches(account, f) && !(lagging && d.hiddenFromSearch.contains(f.id)))
                matches.append(&f);
        };
        if (spaces == QLatin1String("appDataFolder")) {
            // No application data in the fake Drive.
        } else if (const auto parents = query->candidateParents()) {
            QSet<QString> seen;
            for (const QString& p : *parents) {
                const QSet<QString>* ids = d.model.childIds(email, p);
                if (!ids)
                    continue;
                for (const QString& id : *ids)
                    if (!seen.contains(id)) {
                        seen.insert(id);
                        consider(account.files[id]);
                    }
            }
        } else {
            for (const FakeFile& f : account.files)
                consider(f);
        }
        // The requested keys decide first, then case-insensitive name, then id, a total order that
        // keeps pages stable from one request to the next.
        std::sort(matches.begin(), matches.end(), [&](const FakeFile* a, const FakeFile* b) {
            for (const OrderKey& k : *order)
                if (const int c = compareBy(k, *a, *b))
                    return c < 0;
            if (const int c = a->name.compare(b->name, Qt::CaseInsensitive))
                return c < 0;
            return a->id < b->id;
        });
        cached.ids.clear();
        cached.ids.reserve(matches.size());
        for (const FakeFile* f : matches)
            cached.ids.append(f->id);
        // Recording the generation lets the next page reuse this order until the model changes.
        cached.generation = d.model.generation();
    }
    // Copied out, since the entry may be removed just below.
    const QStringList ids = cached.ids;
    // A lagging result is not kept, so the next request searches again.
    if (lagging)
        d.listCache.remove(key);
    // More than 64 cached listings drops them all rather than choosing one to evict.
    if (d.listCache.size() > 64)
        d.listCache.clear();

    // Build only what the mask keeps of each file.
    const FieldMask* filesMask = mask->child("files");
    const bool wantFiles = mask->contains("files");
    QJsonArray files;
    // The page is ids from offset up to offset + pageSize: with 250 ids and pageSize 100, offset
    // 100 gives ids 100 to 199 and a token for offset 200, and offset 200 gives the last 50 with
    // no token.
    for (qsizetype i = offset; wantFiles && i < std::min<qsizetype>(ids.size(), offset + pageSize); ++i) {
        const QJsonObject full = d.model.resource(email, account.files[ids[i]], filesMask);
        files.append(filesMask ? filesMask->apply(full) : full);
    }
    QJsonObject answer{{"kind", "drive#fileList"}, {"incompleteSearch", false}};
    if (offset + pageSize < ids.size())
        answer.insert("nextPageToken", pageTokenFor(key, offset + pageSize));
    // The mask is applied before files is added, since answer has no files member for it to keep.
    QJsonObject out = mask->apply(answer);
    if (wantFiles)
        out.insert("files", files);
    return jsonResponse(200, out);
}

HttpResponse DriveCall::generateIds(const HttpRequest& request)
{
    // Default 10, allowed 1 to 1000.
    int count = 10;
    if (request.hasQueryItem("count")) {
        bool ok = false;
        count = request.queryValue("count").toInt(&ok);
        if (!ok || count < 1 || count > 1000)
            return invalidValue("count", QStringLiteral("Invalid value '%1'. Values must be within the range: [1, 1000]")
                                             .arg(request.queryValue("count")));
    }
    const QString space = request.hasQueryItem("space") ? request.queryValue("space") : QStringLiteral("drive");
    if (space != QLatin1String("drive") && space != QLatin1String("appDataFolder"))
        return invalidValue("space");
    const QString type = request.hasQueryItem("type") ? request.queryValue("type") : QStringLiteral("files");
    if (type != QLatin1String("files") && type != QLatin1String("shortcuts"))
        return invalidValue("type");
    QJsonArray ids;
    for (int i = 0; i < count; ++i) {
        // Each id is reserved for this account in the pool of its type, which is what lets
        // checkCreate accept it later as a file's id.
        const QString id = d.model.newId();
        (type == QLatin1String("shortcuts") ? account.reservedShortcutIds : account.reservedIds).insert(id);
        ids.append(id);
    }
    return jsonResponse(200, QJsonObject{{"kind", "drive#generatedIds"}, {"space", space}, {"ids", ids}});
}

// alt=media downloads, an absent alt or json answers metadata, any other alt is refused; a missing
// file is a 404 either way.
HttpResponse DriveCall::get(const HttpRequest& request, const QString& id)
{
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    if (!f)
        return notFound(id);
    const QString alt = request.queryValue("alt");
    if (alt == QLatin1String("media"))
        return download(request, *f);
    if (!alt.isEmpty() && alt != QLatin1String("json"))
        return invalidValue("alt");
    // f->id rather than the id as given, the same form commitUpdate answers with.
    return fileAnswer(f->id, request.queryValue("fields"));
}

HttpResponse DriveCall::download(const HttpRequest& request, const FakeFile& f)
{
    // Folders and Google-native documents have no bytes; they go through export.
    if (f.isFolder() || f.isGoogleType())
        return googleError(403, "fileNotDownloadable",
                           "Only files with binary content can be downloaded. Use Export with Docs Editors files.", "alt");
    // A file without a canDownload capability may download; only an explicit false refuses.
    if (!f.capabilities.value("canDownload", true))
        return googleError(403, "cannotDownloadFile", "The user does not have permission to download this file.");
    const QByteArray bytes = d.model.bytesOf(f);
    HttpResponse r;
    r.setHeader("Content-Type", f.mimeType.toUtf8());
    r.setHeader("Accept-Ranges", "bytes");
    // Without Range the whole content is sent with the default status.
    const QByteArray range = request.header("range");
    if (range.isEmpty()) {
        r.body = bytes;
        return r;
    }
    // One range: bytes=a-b, bytes=a- or bytes=-n.
    const qint64 size = bytes.size();
    // first stays -1 for every form not understood, which ends in 416. With 10 bytes, "bytes=-3"
    // gives 7 to 9, "bytes=2-" 2 to 9, "bytes=2-100" is cut to 2 to 9, while "bytes=5-2",
    // "bytes=-0", "bytes=12-" and any list with a comma are refused.
    qint64 first = -1, last = -1;
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QByteArray spec = range.mid(6).trimmed();
        const qsizetype dash = spec.indexOf('-');
        bool ok1 = true, ok2 = true;
        // Suffix form: the last n bytes, all of them when n exceeds the size.
        if (dash == 0) {
            const qint64 n = spec.mid(1).toLongLong(&ok2);
            if (ok2 && n > 0) {
                first = std::max<qint64>(0, size - n);
                last = size - 1;
            }
        } else if (dash > 0) {
            first = spec.left(dash).toLongLong(&ok1);
            last = dash + 1 < spec.size() ? spec.mid(dash + 1).toLongLong(&ok2) : size - 1;
            if (!ok1 || !ok2 || last < first)
                first = -1;
            last = std::min(last, size - 1);
        }
    }
    if (first < 0 || first >= size) {
        HttpResponse bad = googleError(416, "requestedRangeNotSatisfiable", "Request range not satisfiable");
        bad.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return bad;
    }
    // 206 with the exact slice and its Content-Range, e.g. "bytes 7-9/10".
    r.status = 206;
    r.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                     + QByteArray::number(size));
    r.body = bytes.mid(first, last - first + 1);
    return r;
}

// Validates a new file without changing anything: writable fields, then an explicit id, parents,
// shortcut or folder rules, and last the quota for mediaSize.
std::optional<HttpResponse> DriveCall::checkCreate(const QJsonObject& metadata, qint64 mediaSize)
{
    if (auto error = checkWritable(metadata, true))
        return error;
    const QString id = metadata.value("id").toString();
    const QString kind = metadata.value("mimeType").toString();
    // An explicit id must be unused and reserved earlier through generateIds, in the pool that
    // matches its kind.
    if (metadata.contains("id")) {
        if (account.files.contains(id))
            return googleError(409, "duplicate", "A file already exists with the provided ID.");
        // Drive takes a reserved identifier for files, folders and (reserved as such)
        // shortcuts; none for another Google-native kind.
        const bool shortcut = kind == QLatin1String(kShortcutMimeType);
        const bool native = kind.startsWith(QLatin1String("application/vnd.google-apps."))
            && kind != QLatin1String(kFolderMimeType) && !shortcut;
        if (native || !(shortcut ? account.reservedShortcutIds : account.reservedIds).contains(id))
            return googleError(400, "invalid", "The provided file ID is not usable.", "file.id");
    }
    // At most one parent; each given must exist, be a folder and let the caller add children. No
    // parents passes.
    const QJsonArray parents = metadata.value("parents").toArray();
    if (parents.size() > 1)
        return googleError(403, "cannotAddParent", "Increasing the number of parents is not allowed.");
    for (const QJsonValue& p : parents) {
        const FakeFile* parent = std::as_const(d.model).findFile(email, p.toString());
        if (!parent)
            return googleError(404, "notFound", QStringLiteral("File not found: %1.").arg(p.toString()), "parents");
        if (!parent->isFolder())
            return googleError(400, "invalid", "The parent is not a folder.", "parents");
        if (!parent->capabilities.value("canAddChildren"))
            return insufficientFilePermissions();
    }
    // A shortcut needs a target the caller can find, and no content.
    const QString mimeType = metadata.value("mimeType").toString();
    if (mimeType == QLatin1String(kShortcutMimeType)) {
        const QString target = metadata.value("shortcutDetails").toObject().value("targetId").toString();
        if (target.isEmpty())
            return googleError(400, "required", "A shortcut needs shortcutDetails.targetId.", "shortcutDetails.targetId");
        if (!std::as_const(d.model).findFile(email, target))
            return googleError(404, "notFound", QStringLiteral("File not found: %1.").arg(target), "shortcutDetails.targetId");
        if (mediaSize > 0)
            return googleError(400, "badContent", "A shortcut has no content.");
    }
    if (mimeType == QLatin1String(kFolderMimeType) && mediaSize > 0)
        return googleError(400, "badContent", "A folder has no content.");
    // Metadata-only creates pass 0, which checkQuota never refuses.
    return checkQuota(mediaSize);
}

// Fills in mimeType and the created, modified and viewed times, then stores the file and its
// content.
HttpResponse DriveCall::commitCreate(const QJsonObject& metadata, const std::optional<QByteArray>& media,
                                     const QString& mediaType, const QString& fields)
{
    FieldMask mask;
    if (auto error = fileMask(fields, kDefaultFileFields, &mask))
        return *error;
    QJsonObject resource = metadata;
    // A missing mimeType becomes the media's type when there is media with a type, otherwise
    // application/octet-stream, so a metadata-only create without one makes an octet-stream file.
    if (!resource.contains("mimeType"))
        resource.insert("mimeType", media && !mediaType.isEmpty() ? mediaType : QStringLiteral("application/octet-stream"));
    // Only targetId is kept of shortcutDetails; other members the client sent are dropped.
    if (resource.contains("shortcutDetails"))
        resource.insert("shortcutDetails", QJsonObject{{"targetId", metadata.value("shortcutDetails").toObject().value("targetId")}});
    // All three times default to the same instant, the model's now.
    const QString now = FakeDriveModel::rfc3339(d.model.now());
    if (!resource.contains("createdTime"))
        resource.insert("createdTime", now);
    if (!resource.contains("modifiedTime"))
        resource.insert("modifiedTime", now);
    if (!resource.contains("viewedByMeTime"))
        resource.insert("viewedByMeTime", now);
    QString error;
    const QString id = d.model.addFile(email, resource, &error);
    // addFile may still refuse the resource; its message comes back as a 400.
    if (id.isEmpty())
        return googleError(400, "invalid", error);
    // With a search lag set, the new file is hidden from queries until its timer expires.
    if (d.searchLagMs > 0)
        d.hiddenFromSearch.insert(id, QDeadlineTimer(d.searchLagMs));
    // Content is stored for any media, but size is set only for binary files, not for
    // Google-native types or folders.
    if (media) {
        FakeFile* f = d.model.findFile(email, id);
        f->content = *media;
        if (!f->isGoogleType() && !f->isFolder())
            f->size = media->size();
    }
    return fileAnswer(id, fields);
}

// Validates an update without changing anything. The parent list is worked out as the move would
// leave it, so the one-parent and move permission checks see the result rather than the request.
std::optional<HttpResponse> DriveCall::checkUpdate(const QString& id, const QJsonObject& metadata,
                                                   const QString& addParents, const QString& removeParents,
                                                   qint64 mediaSize)
{
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    if (!f)
        return notFound(id);
    if (auto error = checkWritable(metadata, false))
        return error;
    const auto caps = f->capabilities;
    // A name change needs canRename; sending the current name does not.
    if (metadata.contains("name") && metadata.value("name").toString() != f->name && !caps.value("canRename"))
        return insufficientFilePermissions();
    // Trashing needs canTrash and restoring canUntrash, but only when the value differs from the
    // file's explicit trashed state.
    if (metadata.contains("trashed") && metadata.value("trashed").toBool() != f->explicitlyTrashed
        && !caps.value(metadata.value("trashed").toBool() ? "canTrash" : "canUntrash"))
        return insufficientFilePermissions();
    if (metadata.contains("name") && metadata.value("name").toString().trimmed().isEmpty())
        return googleError(400, "invalid", "The name must not be empty.", "name");
    // A description or any media, even empty, needs canEdit.
    if ((metadata.contains("description") || mediaSize >= 0) && !caps.value("canEdit"))
        return insufficientFilePermissions();
    if (mediaSize >= 0 && (f->isFolder() || f->isShortcut()))
        return googleError(400, "badContent", "This item has no content.");
    QStringList parents = f->parents;
    // Removals come first; an id that does not resolve is removed as written.
    for (const QString& p : removeParents.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const FakeFile* parent = std::as_const(d.model).findFile(email, p);
        parents.removeAll(parent ? parent->id : p);
    }
    const QStringList added = addParents.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : added) {
        const FakeFile* parent = std::as_const(d.model).findFile(email, p);
        if (!parent)
            return googleError(404, "notFound", QStringLiteral("File not found: %1.").arg(p), "addParents");
        if (!parent->isFolder())
            return googleError(400, "invalid", "The parent is not a folder.", "addParents");
        if (!parent->capabilities.value("canAddChildren"))
            return insufficientFilePermissions();
        // A folder cannot become its own descendant.
        if (d.model.isAncestor(email, f->id, parent->id))
            return googleError(400, "invalid", "A folder cannot be moved into itself or a folder inside it.", "addParents");
        if (!parents.contains(parent->id))
            parents.append(parent->id);
    }
    // Adding without removing the old parent leaves two, which is refused: parents [A] with
    // addParents=B gives [A, B] and 403.
    if (parents.size() > 1)
        return googleError(403, "cannotAddParent", "Increasing the number of parents is not allowed.");
    // Any change in parents needs one of the two move capabilities.
    if (parents != f->parents && !caps.value("canMoveItemWithinDrive") && !caps.value("canAddMyDriveParent"))
        return insufficientFilePermissions();
    // Only growth counts: replacing 40 bytes with 100 asks for 60 more, shrinking asks for
    // nothing, and metadata-only updates pass 0.
    return checkQuota(mediaSize > 0 ? mediaSize - std::max<qint64>(0, f->size) : 0);
}

// Applies an update that checkUpdate passed: the file and every added parent are looked up again
// and dereferenced without checks.
HttpResponse DriveCall::commitUpdate(const QString& id, const QJsonObject& metadata, const QString& addParents,
                                     const QString& removeParents, const std::optional<QByteArray>& media,
                                     const QString& fields)
{
    FieldMask mask;
    if (auto error = fileMask(fields, kDefaultFileFields, &mask))
        return *error;
    // The id as the model holds it, used for every write and for the answer.
    const QString realId = std::as_const(d.model).findFile(email, id)->id;
    if (!addParents.isEmpty() || !removeParents.isEmpty()) {
        // The same parent computation as in checkUpdate, now written through setParents.
        QStringList parents = std::as_const(d.model).findFile(email, realId)->parents;
        for (const QString& p : removeParents.split(QLatin1Char(','), Qt::SkipEmptyParts))
            parents.removeAll(std::as_const(d.model).findFile(email, p) ? std::as_const(d.model).findFile(email, p)->id : p);
        for (const QString& p : addParents.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString pid = std::as_const(d.model).findFile(email, p)->id;
            if (!parents.contains(pid))
                parents.append(pid);
        }
        if (parents != std::as_const(d.model).findFile(email, realId)->parents) {
            d.model.setParents(email, realId, parents);
            // The file takes the trashed state of its new place.
            d.model.setTrashed(email, realId, std::as_const(d.model).findFile(email, realId)->explicitlyTrashed);
        }
    }
    // An explicit trashed value is applied after the move, so it wins over the state the new place
    // gave.
    if (metadata.contains("trashed"))
        d.model.setTrashed(email, realId, metadata.value("trashed").toBool());
    FakeFile* f = d.model.findFile(email, realId);
    // changed marks edits that bump modifiedTime; starred and viewedByMeTime do not.
    bool changed = !addParents.isEmpty() || !removeParents.isEmpty() || metadata.contains("trashed");
    if (metadata.contains("name")) {
        f->name = metadata.value("name").toString();
        changed = true;
    }
    if (metadata.contains("description")) {
        f->description = metadata.value("description").toString();
        changed = true;
    }
    if (metadata.contains("starred"))
        f->starred = metadata.value("starred").toBool();
    // Parsed as ISO 8601 with milliseconds and kept in UTC; a string that does not parse leaves an
    // invalid time.
    if (metadata.contains("viewedByMeTime"))
        f->viewedByMeTime = QDateTime::fromString(metadata.value("viewedByMeTime").toString(), Qt::ISODateWithMs).toUTC();
    // Folders and shortcuts keep their type; other files take the new one.
    if (metadata.contains("mimeType") && !f->isFolder() && !f->isShortcut())
        f->mimeType = metadata.value("mimeType").toString();
    // These members are stored as sent, without checks, in the file's extra map.
    for (const char* key : {"properties", "appProperties", "folderColorRgb", "contentHints", "copyRequiresWriterPermission",
                            "writersCanShare", "originalFilename"})
        if (metadata.contains(key))
            f->extra.insert(key, metadata.value(key));
    if (media) {
        f->content = *media;
        // Google-native types keep their size; other files take the media length.
        if (!f->isGoogleType())
            f->size = media->size();
        changed = true;
    }
    // version rises for any change and for starring: a request with only starred leaves
    // modifiedTime as it was but bumps version.
    if (changed || metadata.contains("starred"))
        ++f->version;
    // An explicit modifiedTime is taken even when nothing else changed.
    if (metadata.contains("modifiedTime"))
        f->modifiedTime = QDateTime::fromString(metadata.value("modifiedTime").toString(), Qt::ISODateWithMs).toUTC();
    else if (changed)
        f->modifiedTime = d.model.now();
    d.model.touch(email);
    return fileAnswer(realId, fields);
}

// Copies one non-folder file into a new one through the same check and commit as create.
HttpResponse DriveCall::copy(const HttpRequest& request, const QString& id)
{
    const FakeFile* source = std::as_const(d.model).findFile(email, id);
    if (!source)
        return notFound(id);
    // Folders are never copied, whatever the capabilities.
    if (source->isFolder() || !source->capabilities.value("canCopy"))
        return googleError(403, "cannotCopyFile", "This file cannot be copied by the user.");
    QJsonObject body;
    if (auto error = readJsonObject(request.header("content-type"), request.body, &body))
        return *error;
    // The body obeys the create rules for writable fields.
    if (auto error = checkWritable(body, true))
        return *error;
    QJsonObject metadata = body;
    // A name not given becomes "Copy of " followed by the source's name.
    if (!metadata.contains("name"))
        metadata.insert("name", "Copy of " + source->name);
    if (!metadata.contains("parents")) {
        // Into the original's folder when the caller may add there, else My Drive.
        const FakeFile* parent = source->parents.isEmpty() ? nullptr : std::as_const(d.model).findFile(email, source->parents.first());
        metadata.insert("parents", QJsonArray{parent && parent->capabilities.value("canAddChildren") ? parent->id : account.rootId});
    }
    // The copy always has the source's type, whatever the body says.
    metadata.insert("mimeType", source->mimeType);
    if (source->isShortcut())
        metadata.insert("shortcutDetails", QJsonObject{{"targetId", source->shortcutTargetId}});
    if (!source->description.isEmpty() && !metadata.contains("description"))
        metadata.insert("description", source->description);
    // The source's size, never negative, is what the quota check weighs.
    const qint64 size = std::max<qint64>(0, source->size);
    if (auto error = checkCreate(metadata, size))
        return *error;
    // The values are copied out, so the bytes and type below are read from the copy and not
    // through the pointer into the model that commitCreate changes.
    const FakeFile snapshot = *source;
    // Stored content when there is some; otherwise, for a file with a size, the model's bytes for
    // it. Media is always passed, so the copy always goes through the media branch of
    // commitCreate.
    const QByteArray bytes = snapshot.content.isEmpty() && snapshot.size > 0 ? d.model.bytesOf(snapshot) : snapshot.content;
    return commitCreate(metadata, bytes, snapshot.mimeType, request.queryValue("fields"));
}

// Errors come in order: a missing file 404, a missing mimeType 400, a type with no export formats
// 403, an unsupported target 400, and an export larger than exportSizeLimit 403.
HttpResponse DriveCall::exportFile(const HttpRequest& request, const QString& id)
{
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    if (!f)
        return notFound(id);
    const QString target = request.queryValue("mimeType");
    if (target.isEmpty())
        return googleError(400, "required", "Required parameter: mimeType", "mimeType");
    const QStringList formats = exportFormats(f->mimeType);
    if (formats.isEmpty())
        return googleError(403, "fileNotExportable", "Export only supports Docs Editors files.");
    if (!formats.contains(target))
        return googleError(400, "badRequest", "The requested conversion is not supported.", "convertTo");
    const QByteArray bytes = exportBytes(*f, target);
    // The limit weighs the bytes actually sent, stored or generated.
    if (bytes.size() > d.exportSizeLimit)
        return googleError(403, "exportSizeLimitExceeded", "This file is too large to be exported.");
    HttpResponse r;
    r.setHeader("Content-Type", target.toUtf8());
    r.body = bytes;
    return r;
}

// Deleting needs canDelete; success is a 204 with no body.
HttpResponse DriveCall::remove(const QString& id)
{
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    if (!f)
        return notFound(id);
    if (!f->capabilities.value("canDelete"))
        return insufficientFilePermissions();
    d.model.deleteFile(email, f->id);
    return noContent();
}

// Lists each permission with only its kind, id, type and role.
HttpResponse DriveCall::permissions(const QString& id)
{
    const FakeFile* f = std::as_const(d.model).findFile(email, id);
    if (!f)
        return notFound(id);
    QJsonArray list;
    for (const FakePermission& p : f->permissions)
        list.append(QJsonObject{{"kind", "drive#permission"}, {"id", p.id}, {"type", p.type}, {"role", p.role}});
    return jsonResponse(200, QJsonObject{{"kind", "drive#permissionList"}, {"permissions", list}});
}

// An owner permission is never removed. The caller's own permission removes the file from the
// caller's Drive instead, unless the caller owns it; any other permission needs canShare.
HttpResponse DriveCall::removePermission(const QString& id, const QString& permissionId)
{
    FakeFile* f = d.model.findFile(email, id);
    if (!f)
        return notFound(id);
    const auto it = std::find_if(f->permissions.begin(), f->permissions.end(),
                                 [&](const FakePermission& p) { return p.id == permissionId; });
    if (it == f->permissions.end())
        return googleError(404, "notFound", QStringLiteral("Permission not found: %1.").arg(permissionId), "permissionId");
    if (it->role == QLatin1String("owner"))
        return googleError(403, "cannotRemoveOwner", "The owner of a file cannot be removed.");
    if (permissionId == account.permissionId) {
        // Giving up one's own access: the file leaves this account's Drive.
        if (ownedBy(*f, email))
            return googleError(403, "cannotRemoveOwner", "The owner of a file cannot be removed.");
        d.model.deleteFile(email, f->id);
        return noContent();
    }
    if (!f->capabilities.value("canShare"))
        return insufficientFilePermissions();
    f->permissions.erase(it);
    // The file counts as shared while more than one permission is left: removing the reader from
    // an owner and one reader leaves it unshared.
    f->shared = f->permissions.size() > 1;
    d.model.touch(email);
    return noContent();
}

}  // namespace

// Routes /drive/v3 paths by segment and method before authenticating, so an unknown method is a
// 404 even without credentials. "files/abc/copy" splits into files, abc and copy, while "files/"
// gives an empty second segment and no operation.
HttpResponse FakeDriveServer::Private::drive(const HttpRequest& request)
{
    const QStringList segments = request.path.mid(QStringLiteral("/drive/v3/").size()).split(QLatin1Char('/'));
    const QByteArray& m = request.method;
    const qsizetype n = segments.size();
    const QString first = segments.value(0);

    enum class Op { None, About, StartToken, List, Create, GenerateIds, Get, Update, Delete, Copy, Export, Permissions, RemovePermission };
    Op op = Op::None;
    if (n == 1 && first == QLatin1String("about") && m == "GET")
        op = Op::About;
    else if (n == 2 && first == QLatin1String("changes") && segments[1] == QLatin1String("startPageToken") && m == "GET")
        op = Op::StartToken;
    else if (n == 1 && first == QLatin1String("files"))
        op = m == "GET" ? Op::List : (m == "POST" ? Op::Create : Op::None);
    else if (n == 2 && first == QLatin1String("files") && segments[1] == QLatin1String("generateIds"))
        op = m == "GET" || m == "POST" ? Op::GenerateIds : Op::None;
    else if (n == 2 && first == QLatin1String("files") && !segments[1].isEmpty())
        op = m == "GET" ? Op::Get : (m == "PATCH" ? Op::Update : (m == "DELETE" ? Op::Delete : Op::None));
    else if (n == 3 && first == QLatin1String("files") && segments[2] == QLatin1String("copy") && m == "POST")
        op = Op::Copy;
    else if (n == 3 && first == QLatin1String("files") && segments[2] == QLatin1String("export") && m == "GET")
        op = Op::Export;
    else if (n == 3 && first == QLatin1String("files") && segments[2] == QLatin1String("permissions") && m == "GET")
        op = Op::Permissions;
    else if (n == 4 && first == QLatin1String("files") && segments[2] == QLatin1String("permissions") && m == "DELETE")
        op = Op::RemovePermission;
    if (op == Op::None)
        return googleError(404, "notFound", QStringLiteral("No such method: %1 %2").arg(QString::fromLatin1(m), request.path));

    // Any method but GET counts as a write, so POST generateIds needs a write scope while GET does
    // not.
    const bool write = m != "GET";
    // Content reads, alt=media or export, are refused under the metadata scopes.
    const bool media = request.queryValue("alt") == QLatin1String("media") || op == Op::Export;
    Caller caller;
    if (auto error = authenticate(*this, request, write, media, &caller))
        return *error;
    DriveCall call(*this, caller.email);
    // The second segment is the file id wherever one applies.
    const QString id = segments.value(1);
    const QString fields = request.queryValue("fields");
    switch (op) {
    case Op::About: return call.about(request);
    case Op::StartToken: return call.startPageToken(request);
    case Op::List: return call.list(request);
    case Op::GenerateIds: return call.generateIds(request);
    case Op::Get: return call.get(request, id);
    case Op::Copy: return call.copy(request, id);
    case Op::Export: return call.exportFile(request, id);
    case Op::Delete: return call.remove(id);
    case Op::Permissions: return call.permissions(id);
    case Op::RemovePermission: return call.removePermission(id, segments.value(3));
    // A metadata-only create: no media, checked with size 0.
    case Op::Create: {
        QJsonObject body;
        if (auto error = readJsonObject(request.header("content-type"), request.body, &body))
            return *error;
        if (auto error = call.checkCreate(body, 0))
            return *error;
        return call.commitCreate(body, std::nullopt, {}, fields);
    }
    // A metadata update; -1 tells checkUpdate there is no media.
    case Op::Update: {
        QJsonObject body;
        if (auto error = readJsonObject(request.header("content-type"), request.body, &body))
            return *error;
        const QString add = request.queryValue("addParents");
        const QString removeFrom = request.queryValue("removeParents");
        if (auto error = call.checkUpdate(id, body, add, removeFrom, -1))
            return *error;
        return call.commitUpdate(id, body, add, removeFrom, std::nullopt, fields);
    }
    case Op::None: break;
    }
    return googleError(404, "notFound", "No such method.");
}

std::shared_ptr<QByteArray> FakeDriveServer::Private::uploadSink(const HttpRequest& head)
{
    if (!head.path.startsWith(QLatin1String("/upload/drive/v3/files")) || head.method != "PUT"
        || !head.hasQueryItem("upload_id"))
        return nullptr;
    const auto it = uploads.find(head.queryValue("upload_id"));
    if (it == uploads.end() || !it->resultId.isEmpty())
        return nullptr;
    static const QRegularExpression rangeRe(QStringLiteral(R"(^bytes (\d+)-(\d+)/(\d+)$)"));
    const auto match = rangeRe.match(QString::fromLatin1(head.header("content-range").trimmed()));
    if (!match.hasMatch() || match.captured(1).toLongLong() != it->kept)
        return nullptr;
    const qint64 total = match.captured(3).toLongLong();
    // A total above maxBodySize, or different from one already announced, gets no buffer.
    if (total > maxBodySize || (it->total >= 0 && it->total != total))
        return nullptr;
    // Anything past what is kept is left from a chunk that never came whole.
    it->content->truncate(it->kept);
    // The whole announced length is reserved at once.
    it->content->reserve(total);
    return it->content;
}

// A request with upload_id continues a resumable session; any other starts a media, multipart or
// resumable upload.
HttpResponse FakeDriveServer::Private::upload(const HttpRequest& request)
{
    const QStringList segments = request.path.mid(QStringLiteral("/upload/drive/v3/").size()).split(QLatin1Char('/'));
    // files alone creates, files/<id> updates; anything else is a 404.
    const bool create = segments.size() == 1 && segments[0] == QLatin1String("files");
    const bool update = segments.size() == 2 && segments[0] == QLatin1String("files") && !segments[1].isEmpty();
    if (!create && !update)
        return googleError(404, "notFound", "No such upload endpoint: " + request.path);
    const QString fileId = update ? segments[1] : QString();

    // A chunk of a resumable session: the upload_id is the credential, as with Google.
    if (request.hasQueryItem("upload_id")) {
        // Chunks come by PUT or POST.
        if (request.method != "PUT" && request.method != "POST")
            return googleError(405, "methodNotAllowed", "Send upload chunks with PUT.");
        const QString uploadId = request.queryValue("upload_id");
        const auto it = uploads.find(uploadId);
        if (it == uploads.end())
            return googleError(404, "notFound", "Upload session not found: " + uploadId);
        UploadSession& s = *it;
        // A session whose account has gone is answered as unknown.
        if (!model.hasAccount(s.email))
            return googleError(404, "notFound", "Upload session not found: " + uploadId);
        // Whatever lies past what the session keeps is a chunk that did not arrive whole or
        // was not kept; a chunk written into the content as it came is checked below.
        const bool inPlace = request.sink && request.sink == s.content && request.sinkOffset == s.kept
                             && s.content->size() == s.kept + request.sinkLength;
        // The body counts as written in place only when it went into this session's buffer at
        // exactly kept and the buffer holds nothing beyond it; otherwise anything past kept is
        // dropped and the body is read from the request.
        if (!inPlace)
            s.content->truncate(s.kept);
        DriveCall call(*this, s.email);
        // Runs the create or update with the whole content. On success the session remembers the
        // file, drops the buffer and answers that file to later requests; on failure the content
        // stays kept, so a status query tries again.
        auto finish = [&]() -> HttpResponse {
            if (!s.resultId.isEmpty())
                return call.commitUpdate(s.resultId, {}, {}, {}, std::nullopt, s.fields);
            const QByteArray media = *s.content;
            HttpResponse r;
            if (s.fileId.isEmpty()) {
                if (auto error = call.checkCreate(s.metadata, media.size()))
                    return *error;
                r = call.commitCreate(s.metadata, media, s.contentType, s.fields);
            } else {
                if (auto error = call.checkUpdate(s.fileId, s.metadata, {}, {}, media.size()))
                    return *error;
                r = call.commitUpdate(s.fileId, s.metadata, {}, {}, media, s.fields);
            }
            if (r.status == 200) {
                const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
                s.resultId = s.fileId.isEmpty() ? answer.value("id").toString() : s.fileId;
                s.content = std::make_shared<QByteArray>();
                s.kept = 0;
            }
            return r;
        };
        // 308 reports what is kept as Range from 0 to kept - 1: 1000 bytes kept gives
        // "bytes=0-999"; with nothing kept no Range is sent.
        auto incomplete = [&]() {
            HttpResponse r;
            r.status = 308;
            if (s.kept > 0)
                r.setHeader("Range", "bytes=0-" + QByteArray::number(s.kept - 1));
            r.setHeader("Content-Type", "text/plain; charset=utf-8");
            return r;
        };
        // A chunk that fails its checks is not kept.
        auto refuse = [&](HttpResponse error) {
            s.content->truncate(s.kept);
            return error;
        };
        if (!s.resultId.isEmpty()) {
            // Already complete: answer the file again.
            const FakeFile* f = model.findFile(s.email, s.resultId);
            if (!f)
                return googleError(404, "notFound", "Upload session not found: " + uploadId);
            FieldMask mask;
            if (auto error = fileMask(s.fields, kDefaultFileFields, &mask))
                return *error;
            return jsonResponse(200, mask.apply(model.resource(s.email, *f)));
        }
        const qint64 bodySize = request.bodySize();
        const QByteArray contentRange = request.header("content-range").trimmed();
        // Without Content-Range the request must carry the whole content in one piece: nothing
        // kept yet and, when a total was announced, exactly that length.
        if (contentRange.isEmpty()) {
            if (s.kept > 0)
                return refuse(googleError(400, "badContent", "A request without Content-Range must carry the whole content."));
            if (s.total >= 0 && bodySize != s.total)
                return refuse(googleError(400, "badContent", "The content does not have the announced length."));
            if (!inPlace)
                *s.content = request.body;
            s.kept = s.content->size();
            s.total = s.kept;
            return finish();
        }
        static const QRegularExpression rangeRe(QStringLiteral(R"(^bytes (?:(\d+)-(\d+)|\*)/(\d+|\*)$)"));
        const auto match = rangeRe.match(QString::fromLatin1(contentRange));
        if (!match.hasMatch())
            return refuse(googleError(400, "badContent", "Malformed Content-Range: " + QString::fromLatin1(contentRange)));
        qint64 total = -1;
        // A known total must agree with any announced before, and is remembered from then on.
        if (match.captured(3) != QLatin1String("*")) {
            total = match.captured(3).toLongLong();
            if (s.total >= 0 && s.total != total)
                return refuse(googleError(400, "badContent", "The total length differs from the one announced."));
            s.total = total;
        }
        if (match.captured(1).isEmpty()) {
            // Status query: bytes */total.
            if (bodySize > 0)
                return refuse(googleError(400, "badContent", "A status query carries no content."));
            // With all bytes kept a status query completes the upload; otherwise it reports
            // progress.
            if (s.total >= 0 && s.kept == s.total)
                return finish();
            return incomplete();
        }
        const qint64 start = match.captured(1).toLongLong();
        const qint64 end = match.captured(2).toLongLong();
        // The body must be exactly end - start + 1 bytes: "bytes 0-99/300" carries 100.
        if (end < start || bodySize != end - start + 1)
            return refuse(googleError(400, "badContent", "The chunk does not have the length its Content-Range names."));
        if (s.total >= 0 && end >= s.total)
            return refuse(googleError(400, "badContent", "The chunk ends past the total length."));
        // A chunk may overlap what is kept but not leave a gap: with 100 kept, a chunk from 150 is
        // refused.
        if (start > s.kept)
            return refuse(googleError(400, "badContent",
                                      QStringLiteral("The chunk starts at %1, but only %2 bytes were received.").arg(start).arg(s.kept)));
        // The cap counts what is kept plus the whole chunk, overlap included.
        if (s.kept + (end - start + 1) > maxBodySize)
            return refuse(googleError(413, "uploadTooLarge", "The upload is too large."));
        if (!inPlace) {
            // Room for the announced length at once, as storage would be laid out: growing the
            // content chunk by chunk would copy all of it again each time it grows.
            if (s.total > 0 && s.total <= maxBodySize)
                s.content->reserve(s.total);
            // With 100 kept and a chunk for 50 to 149, the first 50 body bytes are skipped and 50
            // appended. A chunk written in place started at kept, so it has nothing to skip.
            s.content->append(request.body.mid(s.kept - start));  // overlap with what came before is dropped
        }
        // The chunk is last only when the total is known and it ends on the final byte.
        const bool last = s.total >= 0 && end + 1 == s.total;
        // Rounded down to a multiple of chunkGranularity but never below kept: were the
        // granularity 256, content grown to 600 bytes keeps 512, and the client learns from the
        // Range header where to resume.
        if (!last)  // a chunk before the last is kept in whole units only
            s.content->truncate(std::max<qint64>(s.kept, s.content->size() / chunkGranularity * chunkGranularity));
        s.kept = s.content->size();
        if (last)
            return finish();
        return incomplete();
    }

    const QByteArray& m = request.method;
    // Starting an upload: POST creates, PATCH or PUT updates.
    if ((create && m != "POST") || (update && m != "PATCH" && m != "PUT"))
        return googleError(405, "methodNotAllowed", "Method not allowed for uploads.");
    Caller caller;
    // Starting counts as a write with content for the scope check.
    if (auto error = authenticate(*this, request, true, true, &caller))
        return *error;
    DriveCall call(*this, caller.email);
    const QString uploadType = request.queryValue("uploadType");
    const QString fields = request.queryValue("fields");
    const QString add = request.queryValue("addParents");
    const QString removeFrom = request.queryValue("removeParents");
    const QByteArray contentType = request.header("content-type");

    QJsonObject metadata;
    std::optional<QByteArray> media;
    QString mediaType;
    // Simple upload: the body is the content and Content-Type its type; there is no metadata.
    if (uploadType == QLatin1String("media")) {
        media = request.body;
        mediaType = QString::fromLatin1(fakedrive::mediaType(contentType));
    } else if (uploadType == QLatin1String("multipart")) {
        if (fakedrive::mediaType(contentType) != "multipart/related")
            return googleError(400, "badContent", "A multipart upload must be multipart/related.");
        QString error;
        const auto parts = parseMultipart(contentType, request.body, &error);
        if (!parts)
            return googleError(400, "badContent", "Malformed multipart body: " + error);
        if (parts->size() != 2)
            return googleError(400, "badContent", "A multipart upload has exactly two parts: metadata, then media.");
        if (auto bad = readJsonObject(parts->at(0).header("content-type"), parts->at(0).body, &metadata))
            return *bad;
        media = parts->at(1).body;
        if (parts->at(1).header("content-transfer-encoding").toLower() == "base64")
            media = QByteArray::fromBase64(*media);
        mediaType = QString::fromLatin1(fakedrive::mediaType(parts->at(1).header("content-type")));
    } else if (uploadType == QLatin1String("resumable")) {
        if (auto bad = readJsonObject(contentType, request.body, &metadata))
            return *bad;
        UploadSession s;
        s.email = caller.email;
        s.fileId = fileId;
        s.metadata = metadata;
        s.contentType = QString::fromLatin1(request.header("x-upload-content-type"));
        s.fields = fields;
        if (request.hasHeader("x-upload-content-length")) {
            bool ok = false;
            s.total = request.header("x-upload-content-length").toLongLong(&ok);
            if (!ok || s.total < 0)
                return googleError(400, "badContent", "Malformed X-Upload-Content-Length.");
        }
        // A session cannot move the file.
        if (!add.isEmpty() || !removeFrom.isEmpty())
            return googleError(400, "badRequest", "Move the file with a metadata update, not in a resumable upload.");
        const auto check = update ? call.checkUpdate(fileId, metadata, {}, {}, std::max<qint64>(0, s.total))
                                  : call.checkCreate(metadata, std::max<qint64>(0, s.total));
        if (check)
            return *check;
        // For creates only, a missing mimeType is taken from X-Upload-Content-Type.
        if (!s.metadata.contains("mimeType") && !s.contentType.isEmpty() && !update)
            s.metadata.insert("mimeType", s.contentType);
        // The session id is the only credential later chunks need.
        const QString uploadId = newToken("AD-");
        uploads.insert(uploadId, s);
        // Location points at the same files or files/<id> path with the session id and the
        // caller's fields, percent-encoded.
        QByteArray location = q->uploadRoot().toEncoded() + "files" + (update ? "/" + QUrl::toPercentEncoding(fileId) : QByteArray())
                              + "?uploadType=resumable&upload_id=" + QUrl::toPercentEncoding(uploadId);
        if (!fields.isEmpty())
            location += "&fields=" + QUrl::toPercentEncoding(fields);
        HttpResponse r;
        r.setHeader("Location", location);
        r.setHeader("X-GUploader-UploadID", uploadId.toLatin1());
        r.setHeader("Content-Type", "text/plain; charset=utf-8");
        return r;
    } else {
        // Any other uploadType, an empty one included, is a 400.
        return invalidValue("uploadType", QStringLiteral("Invalid value '%1' for uploadType.").arg(uploadType));
    }

    // Simple and multipart uploads check and commit in one go; media is always set here.
    if (update) {
        if (auto error = call.checkUpdate(fileId, metadata, add, removeFrom, media->size()))
            return *error;
        return call.commitUpdate(fileId, metadata, add, removeFrom, media, fields);
    }
    if (auto error = call.checkCreate(metadata, media->size()))
        return *error;
    return call.commitCreate(metadata, media, mediaType, fields);
}

}  // namespace fakedrive
