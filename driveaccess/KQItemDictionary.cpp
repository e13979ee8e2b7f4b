/*
 * Converts an item dictionary into its generic forms. forEachPresent visits the present fields in
 * one fixed order, and both keys() and toVariantMap() go through it, so they always agree on which
 * keys appear and in what order. Capabilities become a QMap through a process-wide cache keyed by
 * which capabilities are present and their values.
 */
#include "driveaccess/KQItemDictionary.h"

#include <QHash>

#include <mutex>

// A linear search over the 11 names; a name not in the list answers nullopt, just like an absent
// capability.
std::optional<bool> KQItemCapabilities::value(QLatin1StringView name) const
{
    for (int i = 0; i < count; ++i) {
        if (names[i] == name)
            return values[i];
    }
    return std::nullopt;
}

QMap<QString, bool> KQItemCapabilities::toMap() const
{
    // A listing brings thousands of items with a handful of distinct capability sets: each set
    // is built once and handed out shared, so items carry no copies of the names.
    static std::mutex cacheLock;
    static QHash<quint32, QMap<QString, bool>> cache;
    // Absent is 00, false is 01, true is 11; the 11 capabilities use 22 bits. Example: canCopy
    // true (index 0) gives 3, and canDelete false (index 2) gives 1<<4 = 16, so the pattern is 19.
    quint32 pattern = 0;  // two bits a capability: present, value
    for (int i = 0; i < count; ++i) {
        if (values[i])
            pattern |= (*values[i] ? 3u : 1u) << (2 * i);
    }
    // The cache is static and shared by all threads, so lookup and insert run under the lock. The
    // returned QMap is an implicitly shared copy of the cached one.
    std::lock_guard lock(cacheLock);
    const auto found = cache.constFind(pattern);
    if (found != cache.cend())
        return *found;
    QMap<QString, bool> map;
    for (int i = 0; i < count; ++i) {
        if (values[i])
            map.insert(QString(names[i]), *values[i]);
    }
    cache.insert(pattern, map);
    return map;
}

namespace {

// The order of these calls fixes the key order of keys() and toVariantMap().
template <typename Visit>
void forEachPresent(const KQItemDictionary& d, Visit&& visit)
{
    using D = KQItemDictionary;
    auto put = [&](QLatin1StringView key, const auto& value) {
        if (value)
            visit(key, QVariant::fromValue(*value));
    };
    put(D::filenameKey, d.filename);
    put(D::identifierKey, d.identifier);
    put(D::versionKey, d.version);
    put(D::mimeTypeKey, d.mimeType);
    put(D::createdTimeKey, d.createdTime);
    put(D::fileExtensionKey, d.fileExtension);
    put(D::modifiedTimeKey, d.modifiedTime);
    put(D::viewedByMeTimeKey, d.viewedByMeTime);
    put(D::documentSizeKey, d.documentSize);
    put(D::sharedKey, d.shared);
    put(D::trashedKey, d.trashed);
    put(D::starredKey, d.starred);
    put(D::webViewLinkKey, d.webViewLink);
    put(D::thumbnailLinkKey, d.thumbnailLink);
    put(D::sharingUserKey, d.sharingUser);
    put(D::shortcutTargetIDKey, d.shortcutTargetID);
    put(D::shortcutTargetMimeTypeKey, d.shortcutTargetMimeType);
    put(D::ownerKey, d.owner);
    if (d.capabilities)
        visit(D::capabilitiesKey, QVariant::fromValue(d.capabilities->toMap()));
    put(D::parentFolderIDKey, d.parentFolderID);
}

}  // namespace

QStringList KQItemDictionary::keys() const
{
    QStringList keys;
    forEachPresent(*this, [&](QLatin1StringView key, const QVariant&) { keys.append(QString(key)); });
    return keys;
}

QVariantMap KQItemDictionary::toVariantMap() const
{
    QVariantMap map;
    forEachPresent(*this, [&](QLatin1StringView key, QVariant value) { map.insert(QString(key), std::move(value)); });
    return map;
}
