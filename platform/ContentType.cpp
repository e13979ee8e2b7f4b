/*
 * Maps file-name extensions, MIME types and identifiers to ContentType values that carry a
 * flattened conformance hierarchy. A process-wide ContentTypeRegistry holds a fixed table of
 * abstract and document types, indexes it by extension and MIME type, and builds other types on
 * demand from QMimeDatabase, adding data, text, image, audio or movie parents by the MIME top
 * level. A lookup that finds nothing conforming falls back to a dynamic type that conforms to the
 * requested parent. Extension and MIME lookups are cached per requested parent under a shared
 * mutex, and the cache is emptied whenever it reaches its bound.
 */
#include "platform/ContentType.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>
#include <shared_mutex>

namespace platform {

namespace {

constexpr auto kItem = "public.item";
constexpr auto kContent = "public.content";
constexpr auto kData = "public.data";
constexpr auto kDirectory = "public.directory";
constexpr auto kFolder = "public.folder";
constexpr auto kSymbolicLink = "public.symlink";
constexpr auto kText = "public.text";
constexpr auto kPlainText = "public.plain-text";
constexpr auto kImage = "public.image";
constexpr auto kAudio = "public.audio";
constexpr auto kMovie = "public.movie";

// One row of the table. Parents are identifiers that must appear on earlier rows; the first listed
// extension and MIME type are the preferred ones.
struct Declaration {
    const char* identifier;
    QStringList parents;
    QStringList extensions;
    QStringList mimeTypes;
    const char* description;
};

// Types QMimeDatabase does not give us in the shape we need: the abstract types the rest
// of the system tests conformance against, and the private extensions of Google-native
// documents, which stand for a document that lives only on the web. The folder and
// symbolic-link descriptions are the short lower-case words the kind texts are keyed on.
QList<Declaration> declarations() {
    // Document types conform to both data and content, so a test against either parent accepts
    // them.
    const QStringList document{kData, kContent};
    return {
        {kItem, {}, {}, {}, "item"},
        {kContent, {kItem}, {}, {}, "content"},
        {kData, {kItem}, {}, {"application/octet-stream"}, "data"},
        {kDirectory, {kItem}, {}, {}, "directory"},
        {kFolder, {kDirectory}, {}, {"inode/directory"}, "folder"},
        {kSymbolicLink, {kItem}, {}, {"inode/symlink"}, "symbolic link"},
        {kText, {kData, kContent}, {}, {}, "text"},
        {kPlainText, {kText}, {"txt", "text"}, {"text/plain"}, "plain text"},
        {kImage, {kData, kContent}, {}, {}, "image"},
        {kAudio, {kData, kContent}, {}, {}, "audio"},
        {kMovie, {kData, kContent}, {}, {}, "movie"},
        {"com.quandelmorrix.drivetovra.gsheet", document, {"gsheet"}, {}, "Google Sheets"},
        {"com.quandelmorrix.drivetovra.gdoc", document, {"gdoc"}, {}, "Google Docs"},
        {"com.quandelmorrix.drivetovra.gdraw", document, {"gdraw"}, {}, "Google Drawings"},
        {"com.quandelmorrix.drivetovra.gslides", document, {"gslides"}, {}, "Google Slides"},
        {"com.quandelmorrix.drivetovra.gform", document, {"gform"}, {}, "Google Forms"},
        {"com.quandelmorrix.drivetovra.gjam", document, {"gjam"}, {}, "Google Jamboard"},
        {"com.quandelmorrix.drivetovra.gmap", document, {"gmap"}, {}, "Google My Maps"},
        {"com.quandelmorrix.drivetovra.gscript", document, {"gscript"}, {}, "Google Apps Script"},
        {"com.quandelmorrix.drivetovra.gsite", document, {"gsite"}, {}, "Google Sites"},
    };
}

// Lookups may run once per row of a large folder; answers are kept, up to a bound so that
// arbitrary extensions from file names cannot grow the cache without end.
constexpr qsizetype kCacheLimit = 4096;

}  // namespace

// The indexes are filled once in the constructor and only read afterwards; the cache is the one
// part written later, so it alone sits behind the mutex.
struct ContentTypeRegistry {
    QHash<QString, ContentType> declared;           // by identifier
    QHash<QString, QString> declaredByExtension;    // lower-case extension to identifier
    QHash<QString, QString> declaredByMimeType;     // lower-case MIME type to identifier
    QMimeDatabase mimeDatabase;

    std::shared_mutex cacheMutex;
    // Keys hold "ext|" or "mime|", the parent's identifier and the caller's text, so the same
    // extension asked under different parents is stored separately.
    QHash<QString, std::optional<ContentType>> cache;

    static ContentTypeRegistry& shared() {
        // A function-local static is built on first use, and the language runs that construction
        // once even with concurrent callers.
        static ContentTypeRegistry registry;
        return registry;
    }

    ContentTypeRegistry() {
        const QList<Declaration> all = declarations();
        // Parents come first in the table, so their closures are complete when read.
        for (const Declaration& d : all) {
            ContentType type;
            type.identifier_ = QString::fromLatin1(d.identifier);
            type.extensions_ = d.extensions;
            type.mimeTypes_ = d.mimeTypes;
            type.description_ = QString::fromLatin1(d.description);
            for (const QString& parent : d.parents) {
                // Each parent already holds its full closure. For example, public.text ends with
                // [data, item, content], so public.plain-text gets [text, data, item, content]. An
                // unknown parent comes back default-constructed and adds nothing.
                addSupertype(type, declared.value(parent));
            }
            for (const QString& extension : d.extensions) {
                // Keys are stored lower-case so that lookups, which lower their input, match
                // regardless of case.
                declaredByExtension.insert(extension.toLower(), type.identifier_);
            }
            for (const QString& mimeType : d.mimeTypes) {
                declaredByMimeType.insert(mimeType.toLower(), type.identifier_);
            }
            declared.insert(type.identifier_, type);
        }
    }

    // An identifier missing from the table gives a default-constructed ContentType.
    ContentType declaredType(const char* identifier) const { return declared.value(QString::fromLatin1(identifier)); }

    // Copies the supertype and its whole closure into the type's list, skipping empty identifiers,
    // the type itself and ones already present. The list stays free of duplicates and in
    // first-seen order.
    static void addSupertype(ContentType& type, const ContentType& supertype) {
        for (const QString& id : QStringList{supertype.identifier_} + supertype.supertypes_) {
            if (!id.isEmpty() && id != type.identifier_ && !type.supertypes_.contains(id)) {
                type.supertypes_.append(id);
            }
        }
    }

    // A type for what QMimeDatabase knows; our declarations win where they cover the name.
    ContentType fromMime(const QMimeType& mime) const {
        const QString name = mime.name();
        // A name the table covers returns the declared type whole, so "text/plain" gives
        // public.plain-text rather than a type built from the database.
        if (auto it = declaredByMimeType.constFind(name.toLower()); it != declaredByMimeType.cend()) {
            return declared.value(*it);
        }
        ContentType type;
        // The canonical MIME name becomes the identifier, for example "application/pdf".
        type.identifier_ = name;
        type.extensions_ = mime.suffixes();
        type.mimeTypes_ = QStringList{name} + mime.aliases();
        type.description_ = mime.comment();
        // Names under inode/ are kept out of public.data, as the table's folder and symbolic link
        // are.
        if (!name.startsWith(QLatin1StringView("inode/"))) {
            addSupertype(type, declaredType(kData));
        }
        // For example, "image/png" has the top level "image" and so gains public.image, and with
        // it content. Other top levels, such as "application", get no extra parent here.
        const QString topLevel = name.section(QLatin1Char('/'), 0, 0);
        if (topLevel == QLatin1StringView("text")) {
            addSupertype(type, declaredType(kText));
        } else if (topLevel == QLatin1StringView("image")) {
            addSupertype(type, declaredType(kImage));
        } else if (topLevel == QLatin1StringView("audio")) {
            addSupertype(type, declaredType(kAudio));
        } else if (topLevel == QLatin1StringView("video")) {
            addSupertype(type, declaredType(kMovie));
        }
        // Database ancestors become supertypes as well. An ancestor the table declares brings its
        // whole closure; any other adds just its MIME name.
        for (const QString& ancestor : mime.allAncestors()) {
            ContentType parent;
            if (auto it = declaredByMimeType.constFind(ancestor.toLower()); it != declaredByMimeType.cend()) {
                parent = declared.value(*it);
            } else {
                parent.identifier_ = ancestor;
            }
            addSupertype(type, parent);
        }
        // item is added last so every built type conforms to public.item, inode types included.
        addSupertype(type, declaredType(kItem));
        return type;
    }

    // For example, the extension "XYZ" asked under public.data gives the identifier
    // "dyn.public.data.ext:xyz", the extension list ["XYZ"] and the supertypes data and item. The
    // tag is lowered only in the identifier.
    static ContentType dynamicType(const QString& tagClass, const QString& tag, const ContentType& conformingTo) {
        ContentType type;
        type.dynamic_ = true;
        type.identifier_ = QStringLiteral("dyn.%1.%2:%3").arg(conformingTo.identifier_, tagClass, tag.toLower());
        if (tagClass == QLatin1StringView("ext")) {
            type.extensions_ = {tag};
        } else {
            type.mimeTypes_ = {tag};
        }
        addSupertype(type, conformingTo);
        return type;
    }

    // Readers share the lock, so concurrent lookups of cached keys do not block one another.
    std::optional<ContentType> cached(const QString& key) {
        std::shared_lock lock(cacheMutex);
        if (auto it = cache.constFind(key); it != cache.cend()) {
            return *it;
        }
        return std::nullopt;
    }

    void remember(const QString& key, const std::optional<ContentType>& type) {
        std::unique_lock lock(cacheMutex);
        // Clearing everything at the bound, rather than evicting one entry, keeps the cache at no
        // more than kCacheLimit entries, at the cost of refilling it.
        if (cache.size() >= kCacheLimit) {
            cache.clear();
        }
        cache.insert(key, type);
    }

    std::optional<ContentType> lookUpExtension(const QString& extension, const ContentType& conformingTo) const {
        // A declared extension that does not conform falls through to the database rather than
        // failing. For example, "txt" asked as public.image finds plain text twice, conforms
        // neither time, and ends as dyn.public.image.ext:txt.
        if (auto it = declaredByExtension.constFind(extension.toLower()); it != declaredByExtension.cend()) {
            const ContentType type = declared.value(*it);
            if (type.conformsTo(conformingTo)) {
                return type;
            }
        }
        // The database matches whole file names, so a made-up base name turns the extension into
        // one. The types it lists are tried in order, and the first conforming one wins.
        const QString probe = QStringLiteral("x.") + extension;
        for (const QMimeType& mime : mimeDatabase.mimeTypesForFileName(probe)) {
            const ContentType type = fromMime(mime);
            if (type.conformsTo(conformingTo)) {
                return type;
            }
        }
        // An unknown or non-conforming extension still gets a type, one that conforms to the
        // requested parent.
        return dynamicType(QStringLiteral("ext"), extension, conformingTo);
    }

    std::optional<ContentType> lookUpMimeType(const QString& mimeType, const ContentType& conformingTo) const {
        // MIME types are case-insensitive; the database's names are lower case.
        const QString lower = mimeType.toLower();
        // A declared MIME type never reaches the database, even when it does not conform; it goes
        // straight to the dynamic type.
        if (auto it = declaredByMimeType.constFind(lower); it != declaredByMimeType.cend()) {
            const ContentType type = declared.value(*it);
            if (type.conformsTo(conformingTo)) {
                return type;
            }
        } else if (const QMimeType mime = mimeDatabase.mimeTypeForName(lower); mime.isValid()) {
            const ContentType type = fromMime(mime);
            if (type.conformsTo(conformingTo)) {
                return type;
            }
        }
        // The dynamic identifier lowers the name, but the stored MIME type keeps the caller's
        // case.
        return dynamicType(QStringLiteral("mime"), mimeType, conformingTo);
    }
};

// Each accessor copies an entry that the table declares.
ContentType ContentType::item() { return ContentTypeRegistry::shared().declaredType(kItem); }
ContentType ContentType::content() { return ContentTypeRegistry::shared().declaredType(kContent); }
ContentType ContentType::data() { return ContentTypeRegistry::shared().declaredType(kData); }
ContentType ContentType::directory() { return ContentTypeRegistry::shared().declaredType(kDirectory); }
ContentType ContentType::folder() { return ContentTypeRegistry::shared().declaredType(kFolder); }
ContentType ContentType::symbolicLink() { return ContentTypeRegistry::shared().declaredType(kSymbolicLink); }
ContentType ContentType::text() { return ContentTypeRegistry::shared().declaredType(kText); }
ContentType ContentType::plainText() { return ContentTypeRegistry::shared().declaredType(kPlainText); }
ContentType ContentType::image() { return ContentTypeRegistry::shared().declaredType(kImage); }
ContentType ContentType::audio() { return ContentTypeRegistry::shared().declaredType(kAudio); }
ContentType ContentType::movie() { return ContentTypeRegistry::shared().declaredType(kMovie); }

ContentType ContentType::pdf() {
    // fromMimeType gives a type for any non-empty text.
    return *fromMimeType(QStringLiteral("application/pdf"));
}

std::optional<ContentType> ContentType::fromFilenameExtension(const QString& extension,
                                                              const ContentType& conformingTo) {
    // An empty extension or an invalid parent returns before the cache is touched. The lookups
    // below always produce a type, so these are the only empty results.
    if (extension.isEmpty() || !conformingTo.isValid()) {
        return std::nullopt;
    }
    ContentTypeRegistry& registry = ContentTypeRegistry::shared();
    // The key keeps the extension's case, so "PNG" and "png" are cached as separate entries.
    const QString key = QStringLiteral("ext|%1|%2").arg(conformingTo.identifier_, extension);
    if (auto hit = registry.cached(key)) {
        return *hit;
    }
    std::optional<ContentType> type = registry.lookUpExtension(extension, conformingTo);
    // Two threads that miss the same key both look it up and both store it; the later insert
    // replaces the earlier one.
    registry.remember(key, type);
    return type;
}

std::optional<ContentType> ContentType::fromMimeType(const QString& mimeType, const ContentType& conformingTo) {
    if (mimeType.isEmpty() || !conformingTo.isValid()) {
        return std::nullopt;
    }
    ContentTypeRegistry& registry = ContentTypeRegistry::shared();
    const QString key = QStringLiteral("mime|%1|%2").arg(conformingTo.identifier_, mimeType);
    if (auto hit = registry.cached(key)) {
        return *hit;
    }
    std::optional<ContentType> type = registry.lookUpMimeType(mimeType, conformingTo);
    registry.remember(key, type);
    return type;
}

std::optional<ContentType> ContentType::fromIdentifier(const QString& identifier) {
    const ContentTypeRegistry& registry = ContentTypeRegistry::shared();
    // Only the table's identifiers and canonical database names resolve; dynamic identifiers match
    // neither and give nullopt. These lookups are not cached.
    if (auto it = registry.declared.constFind(identifier); it != registry.declared.cend()) {
        return *it;
    }
    // Types from the MIME database go by their canonical MIME name.
    if (const QMimeType mime = registry.mimeDatabase.mimeTypeForName(identifier);
        mime.isValid() && mime.name() == identifier) {
        // A MIME name our table declares under its own identifier is not that type's name.
        if (ContentType type = registry.fromMime(mime); type.identifier_ == identifier) {
            return type;
        }
    }
    return std::nullopt;
}

QString ContentType::preferredFilenameExtension() const {
    // For a type built from the database, this is the first of QMimeType::suffixes().
    return extensions_.isEmpty() ? QString() : extensions_.first();
}

// For a type built from the database, the canonical name comes before its aliases, so it is the
// preferred one.
QString ContentType::preferredMimeType() const {
    return mimeTypes_.isEmpty() ? QString() : mimeTypes_.first();
}

bool ContentType::conformsTo(const ContentType& other) const {
    if (!isValid() || !other.isValid()) {
        return false;
    }
    // Conformance is reflexive and reads the flattened supertype list, so no walk of the hierarchy
    // is needed; for example, public.plain-text conforms to public.item directly.
    return identifier_ == other.identifier_ || supertypes_.contains(other.identifier_);
}

QString ContentType::appendingPathExtension(const QString& name) const {
    const QString extension = preferredFilenameExtension();
    // Types with no extension, such as folders, leave the name unchanged.
    if (extension.isEmpty()) {
        return name;
    }
    // For plain text, "notes.TXT" stays as it is because the test ignores case, "notes.md" becomes
    // "notes.md.txt", and a name without a dot gets ".txt".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && extensions_.contains(name.mid(dot + 1), Qt::CaseInsensitive)) {
        return name;
    }
    return name + QLatin1Char('.') + extension;
}

}  // namespace platform
