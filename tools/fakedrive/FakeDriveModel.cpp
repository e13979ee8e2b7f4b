/*
 * Keeps an in-memory Drive: per-account maps of file records plus a child index from folder id to
 * child ids, filled from JSON seeds by loadSeed and addFile and turned back into Drive file JSON
 * by resource. The mutators addFile, deleteFile, setParents and setTrashed keep the child index
 * and each file's parents in step, and each ends in touch, which bumps a model-wide generation and
 * the account's change counter. The non-const findFile bumps the generation too, since its caller
 * may edit the file. Times are stored in UTC and written by rfc3339, and checkConsistency reports
 * the first broken invariant among those the mutators maintain.
 */
#include "tools/fakedrive/FakeDriveModel.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace fakedrive {

namespace {

// Exactly 64 characters, so rng->bounded(64) in newId reaches every one of them and never the
// terminating NUL.
const char kIdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// An RFC 3339 time, or one relative to `now` ("now", "now-2h", "now+30m"; units s, m, h,
// d), so a seed's times stay recent however long after its writing the server starts.
QDateTime parseTime(const QJsonValue& v, const QDateTime& now)
{
    // Non-string values, numbers and missing keys included, give an invalid time; each caller in
    // addFile picks its own fallback or leaves the time unset.
    if (!v.isString())
        return {};
    const QString text = v.toString().trimmed();
    if (text.startsWith(QLatin1String("now"))) {
        const QString offset = text.mid(3);
        if (offset.isEmpty())
            return now;
        // Anchored at both ends, so "now-2hours" or "now 2h" give an invalid time rather than a
        // partial offset.
        static const QRegularExpression relative(QStringLiteral("^([+-])(\\d{1,9})([smhd])$"));
        const QRegularExpressionMatch match = relative.match(offset);
        if (!match.hasMatch())
            return {};
        static const QHash<QString, qint64> unitSeconds{{"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}};
        // Nine digits keep the product in range: 999999999 * 86400 is about 8.6e13 seconds.
        // Example: "now-2h" captures "-", "2" and "h", giving 2 * 3600 = 7200 seconds, subtracted
        // from now.
        const qint64 seconds = match.captured(2).toLongLong() * unitSeconds.value(match.captured(3));
        return now.addSecs(match.captured(1) == QLatin1String("-") ? -seconds : seconds);
    }
    // Other text must be ISO 8601 with optional milliseconds; a stated offset is honoured and the
    // result normalised to UTC, so such times compare directly with the rest of the model.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

qint64 int64Of(const QJsonValue& v, qint64 fallback)
{
    // Drive writes int64 values as strings; seeds may use numbers.
    if (v.isString()) {
        // A string that is not a whole number, such as "12.5" or "", returns the fallback rather
        // than 0.
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : fallback;
    }
    // toInteger checks the range: a seed's 1e300 must not become whatever the cast makes of it.
    if (v.isDouble())
        return v.toInteger(fallback);
    // Booleans, arrays, objects and null also give the fallback.
    return fallback;
}

FakeUser userOf(const QJsonObject& o)
{
    FakeUser u;
    u.displayName = o.value("displayName").toString();
    u.emailAddress = o.value("emailAddress").toString();
    u.permissionId = o.value("permissionId").toString();
    // Falls back to the part of the address before '@'; with no '@' the whole address is used.
    if (u.displayName.isEmpty())
        u.displayName = u.emailAddress.section('@', 0, 0);
    // The same derivation addAccount uses, the first 20 hex digits of the SHA-1 of the UTF-8
    // address, so a user named in a seed and the account with that address get equal ids unless
    // the seed sets one. Without an address the id stays empty.
    if (u.permissionId.isEmpty() && !u.emailAddress.isEmpty())
        u.permissionId = QString::fromLatin1(
            QCryptographicHash::hash(u.emailAddress.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
    return u;
}

QJsonObject userJson(const FakeUser& u, const QString& myEmail)
{
    // me is true only for the user whose address equals the requesting account's address.
    return QJsonObject{{"kind", "drive#user"},
                       {"displayName", u.displayName},
                       {"emailAddress", u.emailAddress},
                       {"permissionId", u.permissionId},
                       {"me", u.emailAddress == myEmail}};
}

QString defaultWebViewLink(const FakeFile& f, const QString& webOrigin)
{
    // A non-empty webOrigin replaces both hosts, so every generated link then points at that one
    // origin.
    const QString drive = webOrigin.isEmpty() ? QStringLiteral("https://drive.google.com") : webOrigin;
    const QString docsHost = webOrigin.isEmpty() ? QStringLiteral("https://docs.google.com") : webOrigin;
    // Folders use the folders path; the five Google editor types in the table use their editor
    // path on the docs host, e.g. a spreadsheet gets /spreadsheets/d/<id>/edit?usp=drivesdk;
    // anything else, shortcuts included, gets the generic file view path.
    if (f.isFolder())
        return drive + "/drive/folders/" + f.id;
    static const QHash<QString, QString> docs = {
        {"application/vnd.google-apps.document", "document"},
        {"application/vnd.google-apps.spreadsheet", "spreadsheets"},
        {"application/vnd.google-apps.presentation", "presentation"},
        {"application/vnd.google-apps.drawing", "drawings"},
        {"application/vnd.google-apps.form", "forms"},
    };
    if (docs.contains(f.mimeType))
        return docsHost + "/" + docs.value(f.mimeType) + "/d/" + f.id + "/edit?usp=drivesdk";
    return drive + "/file/d/" + f.id + "/view?usp=drivesdk";
}

QMap<QString, bool> buildCapabilities(const FakeFile& f, bool owned, const QString& role)
{
    // Owning implies every writer right; the roles writer, organizer and fileOrganizer grant them
    // too, commenter adds only canComment, and any other role, reader or unknown, gets only the
    // entries that ignore the role.
    const bool writer = owned || role == "writer" || role == "organizer" || role == "fileOrganizer";
    QMap<QString, bool> c;
    c["canAddChildren"] = f.isFolder() && writer;
    // Changing copy restrictions, deleting, moving, trashing and untrashing stay with the owner
    // whatever the role.
    c["canChangeCopyRequiresWriterPermission"] = owned;
    c["canComment"] = writer || role == "commenter";
    c["canCopy"] = !f.isFolder();
    c["canDelete"] = owned;
    c["canDownload"] = true;
    c["canEdit"] = writer;
    c["canListChildren"] = f.isFolder();
    c["canModifyContent"] = writer;
    c["canMoveItemWithinDrive"] = owned;
    c["canReadRevisions"] = writer;
    c["canRemoveChildren"] = f.isFolder() && writer;
    c["canRemoveMyDriveParent"] = owned;
    // The inverse of canRemoveMyDriveParent: only a file the account does not own can be added to
    // its My Drive.
    c["canAddMyDriveParent"] = !owned;
    c["canRename"] = writer;
    c["canShare"] = writer;
    c["canTrash"] = owned;
    c["canUntrash"] = owned;
    return c;
}

// Files of one kind share one map (implicitly shared), so a 100,000-item Drive holds a
// handful of capability maps, not 100,000.
QMap<QString, bool> defaultCapabilities(const FakeFile& f, bool owned, const QString& role)
{
    static QMutex mutex;  // servers of different threads share the cache
    static QHash<QString, QMap<QString, bool>> cache;
    const QMutexLocker lock(&mutex);
    // The key holds every input buildCapabilities reads, folder flag, owned flag and role, e.g. an
    // unowned plain file with role reader gives "00reader". Entries are never removed, so the
    // cache grows only with the distinct roles seen.
    const QString key = QString::number(int(f.isFolder())) + QString::number(int(owned)) + role;
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, buildCapabilities(f, owned, role));
    // Returns a copy sharing the cached data; a caller that edits its copy, as addAccount and
    // addFile do, detaches it and leaves the cache untouched.
    return *it;
}

}  // namespace

FakeDriveModel::FakeDriveModel() = default;

QDateTime FakeDriveModel::now() const
{
    // With no fixed clock the system's UTC time is used; a fixed clock freezes every timestamp the
    // model stamps, relative seed times included.
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

void FakeDriveModel::setNow(const QDateTime& now)
{
    // An invalid time clears the fixed clock; a valid one is normalised to UTC first.
    m_now = now.isValid() ? now.toUTC() : QDateTime();
}

FakeAccount& FakeDriveModel::addAccount(const QString& email)
{
    // An existing account is returned unchanged, with no new root and no generation bump.
    auto it = m_accounts.find(email);
    if (it != m_accounts.end())
        return it->second;
    FakeAccount& a = m_accounts[email];
    a.email = email;
    // Display name and permission id are derived as userOf derives them; loadSeed may overwrite
    // both afterwards.
    a.displayName = email.section('@', 0, 0);
    a.permissionId = QString::fromLatin1(
        QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
    // "0A", then 17 characters of a fresh id, whose first is always the version digit '1', then a
    // fixed suffix.
    a.rootId = "0A" + newId().left(17) + "Uk9PVA";
    FakeFile root;
    root.id = a.rootId;
    root.name = "My Drive";
    root.mimeType = kFolderMimeType;
    root.owners = {a.me()};
    root.createdTime = root.modifiedTime = now();
    // Root starts from the cached owned-folder map and then loses delete, trash and rename; these
    // writes detach the copy, so other owned folders keep those rights.
    root.capabilities = defaultCapabilities(root, true, "owner");
    root.capabilities["canDelete"] = root.capabilities["canTrash"] = root.capabilities["canRename"] = false;
    root.permissions = {{a.permissionId, "user", "owner", email, a.displayName}};
    // Root has no parents and gets a child-index entry only once a file is added under it;
    // checkConsistency requires the no-parents part.
    a.files.insert(root.id, root);
    // Bumped directly rather than through touch, so the new account's changeCounter stays at its
    // initial value.
    ++m_generation;
    return a;
}

bool FakeDriveModel::hasAccount(const QString& email) const
{
    return m_accounts.count(email) > 0;
}

FakeAccount* FakeDriveModel::account(const QString& email)
{
    auto it = m_accounts.find(email);
    return it == m_accounts.end() ? nullptr : &it->second;
}

const FakeAccount* FakeDriveModel::account(const QString& email) const
{
    auto it = m_accounts.find(email);
    return it == m_accounts.end() ? nullptr : &it->second;
}

QStringList FakeDriveModel::accountEmails() const
{
    QStringList out;
    for (const auto& entry : m_accounts)
        out << entry.first;
    return out;
}

QString FakeDriveModel::newId()
{
    QString id;
    // One version digit plus 32 random characters, 33 in all, about 192 random bits; addFile still
    // rejects an id already present.
    id.reserve(33);
    auto* rng = QRandomGenerator::global();
    id += QLatin1Char('1');  // Drive's file ids start with a version digit
    for (int i = 0; i < 32; ++i)
        id += QLatin1Char(kIdAlphabet[rng->bounded(64)]);
    return id;
}

void FakeDriveModel::touch(const QString& email)
{
    // The generation is model-wide and bumps even for an unknown address; changeCounter is per
    // account.
    ++m_generation;
    if (FakeAccount* a = account(email))
        ++a->changeCounter;
}

QString FakeDriveModel::addFile(const QString& email, const QJsonObject& r, QString* error)
{
    // Each failure writes its message to error, when given, and returns an empty id; nothing is
    // stored until all checks pass, so a failed call leaves the account unchanged.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return QString();
    };
    FakeAccount* a = account(email);
    if (!a)
        return fail("unknown account " + email);
    FakeFile f;
    f.id = r.value("id").toString();
    // A seed may fix the id; otherwise a fresh one is drawn. Duplicates are rejected either way.
    if (f.id.isEmpty())
        f.id = newId();
    if (a->files.contains(f.id))
        return fail("duplicate id " + f.id);
    f.name = r.value("name").toString(QStringLiteral("Untitled"));
    f.mimeType = r.value("mimeType").toString(QStringLiteral("application/octet-stream"));
    f.description = r.value("description").toString();
    f.starred = r.value("starred").toBool();
    // explicitlyTrashed defaults to the given trashed value, and explicitlyTrashed also forces
    // trashed, so either flag alone yields a file with both set.
    f.explicitlyTrashed = r.value("explicitlyTrashed").toBool(r.value("trashed").toBool());
    f.trashed = r.value("trashed").toBool() || f.explicitlyTrashed;
    f.version = int64Of(r.value("version"), 1);
    // A missing or unreadable createdTime means now; modifiedTime then falls back to createdTime,
    // while viewedByMeTime and sharedWithMeTime stay invalid and resource omits them.
    f.createdTime = parseTime(r.value("createdTime"), now());
    if (!f.createdTime.isValid())
        f.createdTime = now();
    f.modifiedTime = parseTime(r.value("modifiedTime"), now());
    if (!f.modifiedTime.isValid())
        f.modifiedTime = f.createdTime;
    f.viewedByMeTime = parseTime(r.value("viewedByMeTime"), now());
    f.sharedWithMeTime = parseTime(r.value("sharedWithMeTime"), now());
    f.webViewLink = r.value("webViewLink").toString();
    f.thumbnailLink = r.value("thumbnailLink").toString();

    for (const QJsonValue& o : r.value("owners").toArray())
        f.owners.append(userOf(o.toObject()));
    // Owned when no owners are given, since the account then becomes the owner, or when any listed
    // owner's address is the account's.
    bool owned = f.owners.isEmpty();
    for (const FakeUser& o : f.owners)
        owned = owned || o.emailAddress == email;
    if (f.owners.isEmpty())
        f.owners = {a->me()};
    if (r.contains("sharingUser"))
        f.sharingUser = userOf(r.value("sharingUser").toObject());

    // Listed parents are taken as given with "root" mapped to the root id; with no parents key an
    // owned file goes under My Drive and an unowned one stays parentless. An empty parents array
    // leaves even an owned file without parents.
    if (r.contains("parents")) {
        for (const QJsonValue& p : r.value("parents").toArray())
            f.parents.append(p.toString() == QLatin1String("root") ? a->rootId : p.toString());
    } else if (owned) {
        f.parents = {a->rootId};
    }
    // isAncestor and checkConsistency rely on a file having at most one parent.
    if (f.parents.size() > 1)
        return fail("a file has at most one parent");
    for (const QString& p : f.parents) {
        const auto parent = a->files.constFind(p);
        if (parent == a->files.constEnd())
            return fail("parent not found: " + p);
        if (!parent->isFolder())
            return fail("parent is not a folder: " + p);
        // A file under a trashed folder becomes trashed but keeps its own explicitlyTrashed flag,
        // as setTrashed propagates it.
        if (parent->trashed)
            f.trashed = true;
    }

    if (f.isShortcut()) {
        const QJsonObject details = r.value("shortcutDetails").toObject();
        f.shortcutTargetId = details.value("targetId").toString();
        f.shortcutTargetMimeType = details.value("targetMimeType").toString();
        if (f.shortcutTargetId.isEmpty())
            return fail("a shortcut needs shortcutDetails.targetId");
        // With the target's MIME type given the target need not exist yet; without it the target
        // must already be in the account, which is why loadSeed waits for it.
        if (f.shortcutTargetMimeType.isEmpty()) {
            const auto target = a->files.constFind(f.shortcutTargetId);
            if (target == a->files.constEnd())
                return fail("shortcut target not found: " + f.shortcutTargetId);
            f.shortcutTargetMimeType = target->mimeType;
        }
    }

    // content is read as UTF-8 text and wins over contentBase64 when both are given.
    if (r.contains("content"))
        f.content = r.value("content").toString().toUtf8();
    else if (r.contains("contentBase64"))
        f.content = QByteArray::fromBase64(r.value("contentBase64").toString().toLatin1());
    // Only binary files get a size: stored content fixes it, otherwise the seed's size, clamped to
    // at least 0, describes bytes that bytesOf generates. Folders, Google documents and shortcuts
    // keep their default size.
    if (!f.isFolder() && !f.isGoogleType() && !f.isShortcut())
        f.size = f.content.isEmpty() ? std::max<qint64>(0, int64Of(r.value("size"), 0)) : f.content.size();

    // The role becomes the account's permission on an unowned file and selects the capability
    // defaults.
    QString role = r.value("role").toString();
    if (role.isEmpty())
        role = owned ? "owner" : "reader";
    // Every owner gets an owner permission first; an unowned file then gets one for the account
    // with its role.
    for (const FakeUser& o : f.owners)
        f.permissions.append({o.permissionId, "user", "owner", o.emailAddress, o.displayName});
    if (!owned) {
        f.permissions.append({a->permissionId, "user", role, email, a->displayName});
        // Only a parentless unowned file gets createdTime as its default sharedWithMeTime;
        // sharingUser defaults to the first owner.
        if (!f.sharedWithMeTime.isValid() && f.parents.isEmpty())
            f.sharedWithMeTime = f.createdTime;
        if (!f.sharingUser)
            f.sharingUser = f.owners.first();
    }
    // Extra permissions from the seed: the id comes from the entry, else from its address through
    // userOf, else a random 20-character id. An entry whose id is already present, such as an
    // owner's, is skipped, so ids stay unique as checkConsistency demands.
    for (const QJsonValue& pv : r.value("permissions").toArray()) {
        const QJsonObject p = pv.toObject();
        FakePermission perm{p.value("id").toString(), p.value("type").toString("user"), p.value("role").toString("reader"),
                            p.value("emailAddress").toString(), p.value("displayName").toString()};
        if (perm.id.isEmpty())
            perm.id = userOf(p).permissionId;
        if (perm.id.isEmpty())
            perm.id = newId().left(20);
        const bool known = std::any_of(f.permissions.begin(), f.permissions.end(),
                                       [&](const FakePermission& q) { return q.id == perm.id; });
        if (!known)
            f.permissions.append(perm);
    }
    // Without an explicit value a file counts as shared when someone else owns it or it holds more
    // than one permission; e.g. an owned file with one extra reader has two permissions, so shared
    // is true.
    f.shared = r.contains("shared") ? r.value("shared").toBool() : (!owned || f.permissions.size() > 1);

    // Defaults come from the shared cache, then each key in the seed's capabilities object sets
    // one entry, unknown keys included.
    f.capabilities = defaultCapabilities(f, owned, role);
    const QJsonObject caps = r.value("capabilities").toObject();
    for (auto it = caps.begin(); it != caps.end(); ++it)
        f.capabilities[it.key()] = it.value().toBool();

    // Keys read above, plus output-only keys such as kind, ownedByMe and md5Checksum that resource
    // recomputes; any other key is kept in extra and echoed back by resource.
    static const QSet<QString> handled = {"id", "name", "mimeType", "description", "starred", "trashed",
        "explicitlyTrashed", "version", "createdTime", "modifiedTime", "viewedByMeTime", "sharedWithMeTime",
        "webViewLink", "thumbnailLink", "owners", "sharingUser", "parents", "shortcutDetails", "content",
        "contentBase64", "size", "role", "permissions", "shared", "capabilities", "kind", "fileExtension",
        "fullFileExtension", "ownedByMe", "viewedByMe", "quotaBytesUsed", "md5Checksum", "spaces", "permissionIds"};
    for (auto it = r.begin(); it != r.end(); ++it)
        if (!handled.contains(it.key()))
            f.extra.insert(it.key(), it.value());

    // The id is copied before f is moved into the map, and the child index is updated from the
    // parents list before the move.
    const QString id = f.id;
    for (const QString& p : f.parents)
        a->children[p].insert(id);
    a->files.insert(id, std::move(f));
    a->reservedIds.remove(id);
    a->reservedShortcutIds.remove(id);
    touch(email);
    return id;
}

FakeFile* FakeDriveModel::findFile(const QString& email, const QString& id)
{
    FakeAccount* a = account(email);
    if (!a)
        return nullptr;
    // "root" resolves to the account's root id in every lookup here.
    auto it = a->files.find(id == QLatin1String("root") ? a->rootId : id);
    if (it == a->files.end())
        return nullptr;
    ++m_generation;  // the caller may change it: cached listings must not outlive that
    return &*it;
}

const FakeFile* FakeDriveModel::findFile(const QString& email, const QString& id) const
{
    const FakeAccount* a = account(email);
    if (!a)
        return nullptr;
    auto it = a->files.constFind(id == QLatin1String("root") ? a->rootId : id);
    return it == a->files.constEnd() ? nullptr : &*it;
}

const QSet<QString>* FakeDriveModel::childIds(const QString& email, const QString& folderId) const
{
    const FakeAccount* a = account(email);
    if (!a)
        return nullptr;
    auto it = a->children.constFind(folderId == QLatin1String("root") ? a->rootId : folderId);
    return it == a->children.constEnd() ? nullptr : &*it;
}

QStringList FakeDriveModel::childrenOf(const QString& email, const QString& folderId) const
{
    const QSet<QString>* ids = childIds(email, folderId);
    // An unknown account or a folder with no children gives an empty list; empty child sets are
    // not kept, so a known empty folder has no entry either.
    if (!ids)
        return {};
    QStringList out(ids->begin(), ids->end());
    // Sorted by id, since the set's order is unspecified.
    out.sort();
    return out;
}

bool FakeDriveModel::deleteFile(const QString& email, const QString& id)
{
    FakeAccount* a = account(email);
    const FakeFile* f = findFile(email, id);
    // The root, an unknown file and an unknown account all give false.
    if (!a || !f || f->id == a->rootId)
        return false;
    const QString realId = f->id;
    // Gathers the whole subtree with an explicit stack before removing anything, so child sets are
    // read while still intact; e.g. deleting folder F holding file x and folder G with y dooms F,
    // x, G and y in some order.
    QStringList pending = {realId};
    QStringList doomed;
    while (!pending.isEmpty()) {
        const QString next = pending.takeLast();
        doomed.append(next);
        for (const QString& child : a->children.value(next))
            pending.append(child);
    }
    for (const QString& gone : doomed) {
        // Each removed file leaves its parent's child set, which is erased when emptied; its own
        // child set goes too, since every child in it is also doomed.
        const FakeFile file = a->files.take(gone);
        for (const QString& p : file.parents) {
            auto it = a->children.find(p);
            if (it != a->children.end()) {
                it->remove(gone);
                if (it->isEmpty())
                    a->children.erase(it);
            }
        }
        a->children.remove(gone);
    }
    touch(email);
    return true;
}

void FakeDriveModel::setParents(const QString& email, const QString& id, const QStringList& parents)
{
    FakeAccount* a = account(email);
    FakeFile* f = findFile(email, id);
    if (!a || !f)
        return;
    // Unlinks the file from each old parent's child set, erasing any set it empties, before
    // storing the new parents with "root" resolved and relinking them.
    for (const QString& p : f->parents) {
        auto it = a->children.find(p);
        if (it != a->children.end()) {
            it->remove(f->id);
            if (it->isEmpty())
                a->children.erase(it);
        }
    }
    f->parents.clear();
    for (const QString& p : parents)
        f->parents.append(p == QLatin1String("root") ? a->rootId : p);
    for (const QString& p : f->parents)
        a->children[p].insert(f->id);
    touch(email);
}

void FakeDriveModel::setTrashed(const QString& email, const QString& id, bool trashed)
{
    FakeAccount* a = account(email);
    FakeFile* f = findFile(email, id);
    if (!a || !f)
        return;
    // The explicit flag follows the request; the effective flag also holds while a parent is
    // trashed, e.g. untrashing a file inside a trashed folder leaves trashed true.
    f->explicitlyTrashed = trashed;
    // Under a trashed parent a file stays trashed even when it is no longer explicitly so.
    bool parentTrashed = false;
    for (const QString& p : f->parents)
        parentTrashed = parentTrashed || a->files.value(p).trashed;
    f->trashed = trashed || parentTrashed;
    // Descendants take the new effective state, but each stays trashed if it was explicitly
    // trashed itself, e.g. untrashing a folder restores its children except one trashed on its
    // own.
    const bool state = f->trashed;
    QStringList pending(a->children.value(f->id).begin(), a->children.value(f->id).end());
    while (!pending.isEmpty()) {
        FakeFile& child = a->files[pending.takeLast()];
        child.trashed = state || child.explicitlyTrashed;
        for (const QString& grandChild : a->children.value(child.id))
            pending.append(grandChild);
    }
    touch(email);
}

bool FakeDriveModel::isAncestor(const QString& email, const QString& ancestorId, const QString& id) const
{
    const FakeAccount* a = account(email);
    if (!a)
        return false;
    // Walks first parents upward from id; the walk starts at id itself, so isAncestor(x, x) is
    // true.
    QString current = id;
    for (int depth = 0; depth < 10000; ++depth) {
        if (current == ancestorId)
            return true;
        const auto it = a->files.constFind(current);
        if (it == a->files.constEnd() || it->parents.isEmpty())
            return false;
        current = it->parents.first();
    }
    return true;  // a cycle; the consistency check reports it
}

QuotaUsage FakeDriveModel::quotaUsage(const QString& email) const
{
    QuotaUsage usage;
    const FakeAccount* a = account(email);
    if (!a)
        return usage;
    // Counts only files of positive size owned by this account; trashed bytes count in both
    // totals, so usageInDriveTrash is part of usageInDrive.
    for (const FakeFile& f : a->files) {
        if (f.size <= 0)
            continue;
        bool mine = false;
        for (const FakeUser& o : f.owners)
            mine = mine || o.emailAddress == email;
        if (!mine)
            continue;
        usage.usageInDrive += f.size;
        if (f.trashed)
            usage.usageInDriveTrash += f.size;
    }
    return usage;
}

QByteArray FakeDriveModel::bytesOf(const FakeFile& file) const
{
    // Stored content, or the empty array for a zero or negative size, is returned as is.
    if (!file.content.isEmpty() || file.size <= 0)
        return file.content;
    // Generated bytes, the same for the same id, so a test can compare two downloads.
    QByteArray out(file.size, Qt::Uninitialized);
    const QByteArray seed = QCryptographicHash::hash(file.id.toUtf8(), QCryptographicHash::Md5);
    // Byte i is MD5 byte i mod 16 plus i / 16, wrapping in char: byte 17 is seed byte 1 plus 1.
    // The same id always yields the same bytes.
    for (qint64 i = 0; i < file.size; ++i)
        out[i] = char(seed.at(i % seed.size()) + char(i / seed.size()));
    return out;
}

QString FakeDriveModel::rfc3339(const QDateTime& time)
{
    // By hand: QDateTime::toString with a pattern dominates the cost of a listing page.
    const qint64 ms = time.toMSecsSinceEpoch();
    // Floor division keeps times before 1970 on the right day: ms = -1 gives days = (-1 -
    // 86399999) / 86400000 = -1 and inDay = 86399999, i.e. 23:59:59.999 on the day before.
    const qint64 days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const qint64 inDay = ms - days * 86400000;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    char text[32];
    // Always UTC with a Z and three fraction digits whatever the time's own zone, since only
    // milliseconds since the epoch are read.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                  int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60), int(inDay % 1000));
    return QString::fromLatin1(text);
}

QSet<QString> FakeDriveModel::fileFieldNames()
{
    // Built anew on each call; resource never sets some of these names, such as exportLinks,
    // unless a seed left them in extra.
    return {"kind", "driveId", "fileExtension", "copyRequiresWriterPermission", "md5Checksum", "contentHints",
            "writersCanShare", "viewedByMe", "mimeType", "exportLinks", "parents", "thumbnailLink", "iconLink",
            "shared", "lastModifyingUser", "owners", "headRevisionId", "sharingUser", "webViewLink",
            "webContentLink", "size", "viewersCanCopyContent", "permissions", "hasThumbnail", "spaces",
            "folderColorRgb", "id", "name", "description", "starred", "trashed", "explicitlyTrashed",
            "createdTime", "modifiedTime", "modifiedByMeTime", "viewedByMeTime", "sharedWithMeTime",
            "quotaBytesUsed", "version", "originalFilename", "ownedByMe", "fullFileExtension", "properties",
            "appProperties", "isAppAuthorized", "teamDriveId", "capabilities", "hasAugmentedPermissions",
            "trashingUser", "thumbnailVersion", "trashedTime", "modifiedByMe", "permissionIds",
            "imageMediaMetadata", "videoMediaMetadata", "shortcutDetails", "contentRestrictions", "resourceKey",
            "linkShareMetadata", "labelInfo", "sha1Checksum", "sha256Checksum", "inheritedPermissionsDisabled",
            "downloadRestrictions"};
}

QJsonObject FakeDriveModel::resource(const QString& email, const FakeFile& f, const FieldMask* only) const
{
    // Fields outside `only` are not built at all: listing pages of 1000 stay cheap.
    auto want = [only](const char* key) { return !only || only->contains(QLatin1String(key)); };
    QJsonObject o;
    // Seed extras go in first, so a computed field of the same name, such as iconLink, replaces
    // the seed's value when wanted.
    if (!only || only->isAll()) {
        o = f.extra;
    } else {
        for (auto it = f.extra.begin(); it != f.extra.end(); ++it)
            if (only->contains(it.key()))
                o.insert(it.key(), it.value());
    }
    // Ownership is recomputed from the owners list for the requesting account, not read from
    // capabilities.
    bool owned = false;
    for (const FakeUser& u : f.owners)
        owned = owned || u.emailAddress == email;
    if (want("kind"))
        o.insert("kind", "drive#file");
    o.insert("id", f.id);  // dropped again by the mask when not asked for
    if (want("name"))
        o.insert("name", f.name);
    if (want("mimeType"))
        o.insert("mimeType", f.mimeType);
    if (want("description") && !f.description.isEmpty())
        o.insert("description", f.description);
    if (want("starred"))
        o.insert("starred", f.starred);
    if (want("trashed"))
        o.insert("trashed", f.trashed);
    if (want("explicitlyTrashed"))
        o.insert("explicitlyTrashed", f.explicitlyTrashed);
    if (want("parents") && !f.parents.isEmpty())
        o.insert("parents", QJsonArray::fromStringList(f.parents));
    if (want("spaces"))
        o.insert("spaces", QJsonArray{"drive"});
    // int64 fields such as version, size and quotaBytesUsed are written as decimal strings.
    if (want("version"))
        o.insert("version", QString::number(f.version));
    if (want("webViewLink"))
        o.insert("webViewLink", f.webViewLink.isEmpty() ? defaultWebViewLink(f, webOrigin) : f.webViewLink);
    if (want("iconLink"))
        o.insert("iconLink", "https://drive-thirdparty.googleusercontent.com/16/type/" + f.mimeType);
    if (want("hasThumbnail"))
        o.insert("hasThumbnail", !f.thumbnailLink.isEmpty());
    if (want("thumbnailLink") && !f.thumbnailLink.isEmpty())
        o.insert("thumbnailLink", f.thumbnailLink);
    if (want("viewedByMe"))
        o.insert("viewedByMe", f.viewedByMeTime.isValid());
    if (want("viewedByMeTime") && f.viewedByMeTime.isValid())
        o.insert("viewedByMeTime", rfc3339(f.viewedByMeTime));
    if (want("createdTime"))
        o.insert("createdTime", rfc3339(f.createdTime));
    if (want("modifiedTime"))
        o.insert("modifiedTime", rfc3339(f.modifiedTime));
    // modifiedByMe and modifiedByMeTime stand on ownership alone: an owned file reports its
    // modifiedTime as modified by me.
    if (want("modifiedByMe"))
        o.insert("modifiedByMe", owned);
    if (want("modifiedByMeTime") && owned)
        o.insert("modifiedByMeTime", rfc3339(f.modifiedTime));
    if (want("sharedWithMeTime") && f.sharedWithMeTime.isValid())
        o.insert("sharedWithMeTime", rfc3339(f.sharedWithMeTime));
    if (want("sharingUser") && f.sharingUser)
        o.insert("sharingUser", userJson(*f.sharingUser, email));
    if (want("owners")) {
        QJsonArray owners;
        for (const FakeUser& u : f.owners)
            owners.append(userJson(u, email));
        o.insert("owners", owners);
    }
    if (want("shared"))
        o.insert("shared", f.shared);
    if (want("ownedByMe"))
        o.insert("ownedByMe", owned);
    if (want("capabilities")) {
        QJsonObject caps;
        for (auto it = f.capabilities.begin(); it != f.capabilities.end(); ++it)
            caps.insert(it.key(), it.value());
        o.insert("capabilities", caps);
    }
    // Asking for either field builds both lists; permissionIds is inserted whichever was asked
    // for.
    if (want("permissionIds") || want("permissions")) {
        QJsonArray permissionIds;
        QJsonArray permissions;
        for (const FakePermission& p : f.permissions) {
            permissionIds.append(p.id);
            QJsonObject pj{{"kind", "drive#permission"}, {"id", p.id}, {"type", p.type}, {"role", p.role}};
            if (!p.emailAddress.isEmpty())
                pj.insert("emailAddress", p.emailAddress);
            if (!p.displayName.isEmpty())
                pj.insert("displayName", p.displayName);
            permissions.append(pj);
        }
        o.insert("permissionIds", permissionIds);
        // Drive shows the permission list only to those who may share.
        if (f.capabilities.value("canShare"))
            o.insert("permissions", permissions);
    }
    // fullFileExtension is everything after the first dot of the name, e.g. "a.tar.gz" gives
    // "tar.gz"; both fields go in together even when only one was asked for.
    const QString ext = want("fileExtension") || want("fullFileExtension") ? f.fileExtension() : QString();
    if (!ext.isEmpty()) {
        o.insert("fileExtension", ext);
        o.insert("fullFileExtension", f.name.section('.', 1));
    }
    // Size-related fields appear only for a non-negative size; any other file reports
    // quotaBytesUsed as "0", and a file not owned by the account uses no quota.
    if (f.size >= 0) {
        if (want("size"))
            o.insert("size", QString::number(f.size));
        if (want("quotaBytesUsed"))
            o.insert("quotaBytesUsed", QString::number(owned ? f.size : 0));
        if (want("originalFilename"))
            o.insert("originalFilename", f.name);
        // Only stored content is hashed, so a file of generated bytes has no checksum, while a
        // size-0 file gets the MD5 of empty input.
        if (want("md5Checksum") && (!f.content.isEmpty() || f.size == 0))
            o.insert("md5Checksum", QString::fromLatin1(QCryptographicHash::hash(f.content, QCryptographicHash::Md5).toHex()));
        if (want("headRevisionId"))
            o.insert("headRevisionId", "0B" + f.id.left(20) + QString::number(f.version));
    } else if (want("quotaBytesUsed")) {
        o.insert("quotaBytesUsed", "0");
    }
    if (want("shortcutDetails") && f.isShortcut())
        o.insert("shortcutDetails", QJsonObject{{"targetId", f.shortcutTargetId}, {"targetMimeType", f.shortcutTargetMimeType}});
    return o;
}

bool FakeDriveModel::loadSeed(const QJsonObject& seed, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Accounts are added in seed order; a failure returns at once and keeps whatever was already
    // added.
    for (const QJsonValue& av : seed.value("accounts").toArray()) {
        const QJsonObject ao = av.toObject();
        const QString email = ao.value("email").toString();
        // The address must be non-empty and contain '@'; a second entry for the same address fails
        // rather than merging.
        if (email.isEmpty() || !email.contains('@'))
            return fail("an account needs an e-mail");
        if (hasAccount(email))
            return fail("account listed twice: " + email);
        FakeAccount& a = addAccount(email);
        if (ao.contains("displayName"))
            a.displayName = ao.value("displayName").toString();
        if (ao.contains("permissionId"))
            a.permissionId = ao.value("permissionId").toString();
        // The root was built from the derived name and id, so its owner and permission are rebuilt
        // to show any overrides read above.
        FakeFile& root = a.files[a.rootId];
        root.owners = {a.me()};
        root.permissions = {{a.permissionId, "user", "owner", email, a.displayName}};
        // A custom root id re-keys the root by taking it out and reinserting it; the child index
        // needs no change, as nothing is under the root yet.
        if (ao.contains("rootId")) {
            FakeFile moved = a.files.take(a.rootId);
            a.rootId = moved.id = ao.value("rootId").toString();
            a.files.insert(a.rootId, moved);
        }
        const QJsonObject quota = ao.value("quota").toObject();
        // An absent limit keeps the account's current value; usage outside Drive defaults to 0.
        a.quotaLimit = int64Of(quota.value("limit"), a.quotaLimit);
        a.quotaUsageOutsideDrive = int64Of(quota.value("usageOutsideDrive"), 0);

        // Files may come in any order: add each once its parent is there.
        QList<QJsonObject> pending;
        for (const QJsonValue& fv : ao.value("files").toArray())
            pending.append(fv.toObject());
        // Each pass adds every file whose parents exist ("root" always does) and whose shortcut
        // target exists when no targetMimeType is given; the rest wait. A file added earlier in a
        // pass counts for later ones, so a child listed before its folder waits one pass.
        while (!pending.isEmpty()) {
            QList<QJsonObject> waiting;
            QString lastError;
            for (const QJsonObject& fo : pending) {
                bool ready = true;
                for (const QJsonValue& p : fo.value("parents").toArray())
                    ready = ready && (p.toString() == "root" || a.files.contains(p.toString()));
                const QString target = fo.value("shortcutDetails").toObject().value("targetId").toString();
                if (!target.isEmpty() && !fo.value("shortcutDetails").toObject().contains("targetMimeType"))
                    ready = ready && a.files.contains(target);
                if (!ready) {
                    waiting.append(fo);
                    continue;
                }
                QString why;
                // An addFile error, such as a duplicate id, stops the load with the account's
                // address prefixed.
                if (addFile(email, fo, &why).isEmpty())
                    return fail(email + ": " + why);
            }
            // A pass that adds nothing means the remaining files can never be added, e.g. a
            // missing parent or parents naming each other, so the load fails naming one of them.
            if (waiting.size() == pending.size())
                return fail(email + ": files whose parent or shortcut target is missing, such as "
                            + waiting.first().value("name").toString());
            pending = waiting;
        }
    }
    return true;
}

QString FakeDriveModel::checkConsistency() const
{
    // Returns the first broken rule as a message, or an empty string when every account passes.
    for (const auto& [email, a] : m_accounts) {
        const QString where = email + ": ";
        const auto root = a.files.constFind(a.rootId);
        if (root == a.files.constEnd() || !root->isFolder() || !root->parents.isEmpty())
            return where + "root folder missing, not a folder, or with parents";
        qsizetype indexed = 0;
        // Index to files: no empty sets, and each listed child exists and names this folder as its
        // parent; indexed counts the entries.
        for (auto it = a.children.begin(); it != a.children.end(); ++it) {
            if (it->isEmpty())
                return where + "empty child set kept for " + it.key();
            for (const QString& child : *it) {
                const auto f = a.files.constFind(child);
                if (f == a.files.constEnd())
                    return where + "child index names missing file " + child;
                if (!f->parents.contains(it.key()))
                    return where + "child index puts " + child + " under " + it.key() + ", not its parent";
                ++indexed;
            }
        }
        qsizetype parentLinks = 0;
        for (auto it = a.files.begin(); it != a.files.end(); ++it) {
            const FakeFile& f = *it;
            const QString what = where + "file " + it.key() + ": ";
            if (f.id != it.key())
                return what + "id differs from its key";
            if (f.name.isEmpty())
                return what + "empty name";
            if (f.parents.size() > 1)
                return what + "more than one parent";
            if (f.owners.isEmpty())
                return what + "no owner";
            if (f.version < 1)
                return what + "version below 1";
            // trashed may hold without explicitlyTrashed, under a trashed folder, but never the
            // reverse.
            if (f.explicitlyTrashed && !f.trashed)
                return what + "explicitly trashed but not trashed";
            // Folders and Google documents must keep size -1; binary files need a non-negative
            // size equal to their stored content's length when there is any.
            if ((f.isFolder() || f.isGoogleType()) && f.size != -1)
                return what + "folder or Google document with a size";
            if (!f.isFolder() && !f.isGoogleType() && (f.size < 0 || (!f.content.isEmpty() && f.content.size() != f.size)))
                return what + "size does not match its content";
            if (f.isShortcut() && f.shortcutTargetId.isEmpty())
                return what + "shortcut without a target";
            QSet<QString> permissionIds;
            for (const FakePermission& p : f.permissions) {
                if (p.id.isEmpty() || permissionIds.contains(p.id))
                    return what + "empty or repeated permission id";
                permissionIds.insert(p.id);
            }
            // Files to index: each parent exists, is a folder, lists the file and passes its
            // trashed state down; parentLinks counts the links.
            for (const QString& p : f.parents) {
                const auto parent = a.files.constFind(p);
                if (parent == a.files.constEnd())
                    return what + "parent " + p + " missing";
                if (!parent->isFolder())
                    return what + "parent " + p + " is not a folder";
                if (!a.children.value(p).contains(f.id))
                    return what + "missing from the child index of " + p;
                if (parent->trashed && !f.trashed)
                    return what + "not trashed under a trashed folder";
                ++parentLinks;
            }
            // Walking up from the first parent and reaching the file itself means a cycle; hitting
            // isAncestor's step cap counts as one too.
            if (isAncestor(email, f.id, f.parents.value(0)) && !f.parents.isEmpty())
                return what + "is its own ancestor";
        }
        // Every index entry was matched to a parent link and every link to an index entry, so
        // unequal counts mean the two sides disagree.
        if (indexed != parentLinks)
            return where + "child index and parents disagree";
    }
    return {};
}

}  // namespace fakedrive
