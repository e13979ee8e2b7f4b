/*
 * Turns items into JSON objects and back, and builds the pseudo folders, new folders and content
 * types the rest of the data layer shows. toJson writes every field under a fixed key. fromJson
 * reads the same keys back through a Decoder that stops at the first missing or mistyped value, so
 * an object either decodes whole or not at all. utType maps a Drive MIME type to a platform
 * content type, and gives Google's web-only types the private extensions listed in
 * kGoogleExtensions.
 */
#include "datalayer/GData.h"

#include "googleapi/DriveStrings.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace {

// A listing-only entry filed under the generic root. Every field not set here keeps its GData
// default, so it has no owner, size or capabilities.
GData pseudoItem(QLatin1StringView name, QLatin1StringView identifier, QLatin1StringView mimeType) {
    GData item;
    item.filename = name;
    item.identifier = identifier;
    item.mimeType = mimeType;
    // No dates: a pseudo folder is never opened nor changed as a file is, and the time of the
    // read would move its row with every listing.
    item.parentFolderID = GData::rootGenericIdentifier;
    return item;
}

// Google's own types stand for documents that live only on the web; each becomes the
// private extension the rest of the system shows and writes link files under.
constexpr std::array<std::pair<QLatin1StringView, QLatin1StringView>, 9> kGoogleExtensions{{
    {QLatin1StringView("application/vnd.google-apps.spreadsheet"), QLatin1StringView("gsheet")},
    {QLatin1StringView("application/vnd.google-apps.document"), QLatin1StringView("gdoc")},
    {QLatin1StringView("application/vnd.google-apps.drawing"), QLatin1StringView("gdraw")},
    {QLatin1StringView("application/vnd.google-apps.presentation"), QLatin1StringView("gslides")},
    {QLatin1StringView("application/vnd.google-apps.form"), QLatin1StringView("gform")},
    {QLatin1StringView("application/vnd.google-apps.jam"), QLatin1StringView("gjam")},
    {QLatin1StringView("application/vnd.google-apps.map"), QLatin1StringView("gmap")},
    {QLatin1StringView("application/vnd.google-apps.script"), QLatin1StringView("gscript")},
    {QLatin1StringView("application/vnd.google-apps.site"), QLatin1StringView("gsite")},
}};

using googleapi::kFolderMimeType;
using googleapi::kShortcutMimeType;

// Keys in field order; the coding writes and reads them in this order.
namespace key {
// These texts are the stored key names. fromJson needs every one of them, so an object written
// under a renamed key fails with "missing key" and is not decoded at all.
constexpr QLatin1StringView filename("filename");
constexpr QLatin1StringView identifier("identifier");
constexpr QLatin1StringView owner("owner");
constexpr QLatin1StringView capabilities("capabilities");
constexpr QLatin1StringView version("version");
constexpr QLatin1StringView mimeType("mimeType");
constexpr QLatin1StringView createdTime("createdTime");
constexpr QLatin1StringView modifiedTime("modifiedTime");
constexpr QLatin1StringView lastOpened("lastOpened");
constexpr QLatin1StringView fileExtension("fileExtension");
constexpr QLatin1StringView size("size");
constexpr QLatin1StringView shortcut_targetID("shortcut_targetID");
constexpr QLatin1StringView shortcut_targetMimeType("shortcut_targetMimeType");
constexpr QLatin1StringView trashed("trashed");
constexpr QLatin1StringView parentFolderID("parentFolderID");
constexpr QLatin1StringView isDownloaded("isDownloaded");
constexpr QLatin1StringView isDownloading("isDownloading");
constexpr QLatin1StringView isUploading("isUploading");
constexpr QLatin1StringView isStarred("isStarred");
constexpr QLatin1StringView isShared("isShared");
constexpr QLatin1StringView sharingUser("sharingUser");
constexpr QLatin1StringView thumbnailLink("thumbnailLink");
constexpr QLatin1StringView webViewLink("webViewLink");
}  // namespace key

// Dates travel as ISO 8601 text in UTC with milliseconds, which is all QDateTime holds,
// so a round trip is exact. A date that was never set travels as the empty text.
QJsonValue encodeDate(const QDateTime& date) {
    // An invalid date becomes the empty text, and Decoder::date turns the empty text back into an
    // invalid QDateTime without failing, so "never set" survives the round trip.
    return date.isValid() ? date.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Reads the keys one by one and remembers the first failure; later reads are skipped.
class Decoder {
public:
    // Keeps only a reference to the object, so the decoder must not outlive the QJsonObject it was
    // given; fromJson keeps both on its own stack.
    explicit Decoder(const QJsonObject& object) : object_(object) {}

    const QString& failure() const { return failure_; }

    // On failure this returns an empty string instead of stopping. fromJson keeps assigning fields
    // and checks failure() once at the end.
    QString text(QLatin1StringView name) {
        const QJsonValue value = fetch(name);
        if (!failure_.isEmpty()) {
            return {};
        }
        if (!value.isString()) {
            fail(name, "a string");
            return QString();
        }
        return value.toString();
    }

    bool flag(QLatin1StringView name) {
        const QJsonValue value = fetch(name);
        if (!failure_.isEmpty()) {
            return false;
        }
        if (!value.isBool()) {
            fail(name, "a boolean");
            return false;
        }
        return value.toBool();
    }

    // For example, 42 gives 42 with both fallbacks and passes. 3.5 gives 0 and 1, so it fails. The
    // string "42" fails the isDouble test before toInteger matters.
    qint64 integer(QLatin1StringView name) {
        const QJsonValue value = fetch(name);
        if (!failure_.isEmpty()) {
            return 0;
        }
        // toInteger gives its fallback for anything that is not a whole qint64, so two
        // different fallbacks agreeing proves the value is one.
        const qint64 number = value.toInteger(0);
        if (!value.isDouble() || number != value.toInteger(1)) {
            fail(name, "an integer");
            return 0;
        }
        return number;
    }

    // Only the empty text counts as an unset date. Any other text must parse as ISO 8601 with
    // milliseconds or the whole decode fails.
    QDateTime date(QLatin1StringView name) {
        const QString textValue = text(name);
        if (!failure_.isEmpty() || textValue.isEmpty()) {
            return {};
        }
        QDateTime parsed = QDateTime::fromString(textValue, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            fail(name, "an ISO 8601 date");
            return QDateTime();
        }
        return parsed;
    }

    // One non-boolean member rejects the whole map rather than being skipped. An empty object
    // gives an empty map and is not a failure.
    QMap<QString, bool> flags(QLatin1StringView name) {
        const QJsonValue value = fetch(name);
        if (!failure_.isEmpty()) {
            return {};
        }
        if (!value.isObject()) {
            fail(name, "an object of booleans");
            return QMap<QString, bool>();
        }
        QMap<QString, bool> result;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isBool()) {
                fail(name, "an object of booleans");
                return QMap<QString, bool>();
            }
            result.insert(it.key(), it.value().toBool());
        }
        return result;
    }

private:
    // A missing key is itself the failure. Once any failure is recorded, every later read gets an
    // undefined value, and its caller returns a default.
    QJsonValue fetch(QLatin1StringView name) {
        if (!failure_.isEmpty()) {
            return {};
        }
        const auto it = object_.constFind(name);
        if (it == object_.constEnd()) {
            failure_ = QStringLiteral("missing key \"%1\"").arg(name);
            return {};
        }
        return it.value();
    }

    // This overwrites failure_. Each caller reaches it only after fetch succeeded, while failure_
    // is still empty, so the first failure is the one reported.
    void fail(QLatin1StringView name, const char* expected) {
        failure_ = QStringLiteral("value of \"%1\" is not %2").arg(name, QLatin1StringView(expected));
    }

    const QJsonObject& object_;
    QString failure_;
};

}  // namespace

GData GData::trashItem() {
    return pseudoItem(QLatin1StringView("Trash"), trashItemIdentifier, trashMimeType);
}

GData GData::sharedWithMeItem() {
    return pseudoItem(QLatin1StringView("Shared With Me"), sharedWithMeItemIdentifier, sharedWithMeMimeType);
}

GData GData::searchingItem() {
    return pseudoItem(QLatin1StringView("Searching Google Drive"), searchingItemIdentifier, searchingMimeType);
}

// Makes a folder the user created locally: each of the three dates reads the clock separately, so
// they can differ by a few milliseconds. isUploading is set, while version, size and every other
// flag keep their defaults.
GData GData::newFolder(const QString& identifier, const QString& name, const QString& owner,
                       const QString& parentIdentifier) {
    GData folder;
    folder.filename = name;
    folder.identifier = identifier;
    folder.owner = owner;
    folder.mimeType = kFolderMimeType;
    folder.createdTime = QDateTime::currentDateTimeUtc();
    folder.modifiedTime = QDateTime::currentDateTimeUtc();
    folder.lastOpened = QDateTime::currentDateTimeUtc();
    folder.parentFolderID = parentIdentifier;
    folder.isUploading = true;
    return folder;
}

// The Google types are matched first, by their private extension, then folders and shortcuts, then
// any other MIME type. For example, "application/vnd.google-apps.document" is looked up as the
// extension "gdoc". When the platform knows neither the extension nor the MIME type, the result is
// plain text.
platform::ContentType GData::utType(const QString& mimeType) {
    using platform::ContentType;
    for (const auto& [googleMimeType, extension] : kGoogleExtensions) {
        if (mimeType == googleMimeType) {
            return ContentType::fromFilenameExtension(extension, ContentType::data()).value_or(ContentType::plainText());
        }
    }
    if (mimeType == kFolderMimeType) {
        return ContentType::folder();
    }
    if (mimeType == kShortcutMimeType) {
        return ContentType::symbolicLink();
    }
    return ContentType::fromMimeType(mimeType, ContentType::data()).value_or(ContentType::plainText());
}

platform::ContentType GData::utType() const {
    return utType(mimeType);
}

// Describes what a shortcut points to, from its target's MIME type rather than its own.
platform::ContentType GData::sortcutType() const {
    return utType(shortcut_targetMimeType);
}

// Capabilities travel as a nested object of booleans, which is the shape Decoder::flags requires.
// Every key fromJson reads is written here, so any item this produces decodes again.
QJsonObject GData::toJson() const {
    QJsonObject capabilityObject;
    for (auto it = capabilities.cbegin(); it != capabilities.cend(); ++it) {
        capabilityObject.insert(it.key(), it.value());
    }
    QJsonObject object;
    object.insert(key::filename, filename);
    object.insert(key::identifier, identifier);
    object.insert(key::owner, owner);
    object.insert(key::capabilities, capabilityObject);
    object.insert(key::version, version);
    object.insert(key::mimeType, mimeType);
    object.insert(key::createdTime, encodeDate(createdTime));
    object.insert(key::modifiedTime, encodeDate(modifiedTime));
    object.insert(key::lastOpened, encodeDate(lastOpened));
    object.insert(key::fileExtension, fileExtension);
    object.insert(key::size, size);
    object.insert(key::shortcut_targetID, shortcut_targetID);
    object.insert(key::shortcut_targetMimeType, shortcut_targetMimeType);
    object.insert(key::trashed, trashed);
    object.insert(key::parentFolderID, parentFolderID);
    object.insert(key::isDownloaded, isDownloaded);
    object.insert(key::isDownloading, isDownloading);
    object.insert(key::isUploading, isUploading);
    // The last transfer's failure is local to this process and never travels.
    object.insert(key::isStarred, isStarred);
    object.insert(key::isShared, isShared);
    object.insert(key::sharingUser, sharingUser);
    object.insert(key::thumbnailLink, thumbnailLink);
    object.insert(key::webViewLink, webViewLink);
    return object;
}

// All or nothing: on any failure the partly filled item is dropped. The failure text goes to error
// only when the pointer is non-null, and error is left untouched on success.
std::optional<GData> GData::fromJson(const QJsonObject& object, QString* error) {
    Decoder decode(object);
    GData item;
    item.filename = decode.text(key::filename);
    item.identifier = decode.text(key::identifier);
    item.owner = decode.text(key::owner);
    item.capabilities = decode.flags(key::capabilities);
    item.version = decode.integer(key::version);
    item.mimeType = decode.text(key::mimeType);
    item.createdTime = decode.date(key::createdTime);
    item.modifiedTime = decode.date(key::modifiedTime);
    item.lastOpened = decode.date(key::lastOpened);
    item.fileExtension = decode.text(key::fileExtension);
    item.size = decode.integer(key::size);
    item.shortcut_targetID = decode.text(key::shortcut_targetID);
    item.shortcut_targetMimeType = decode.text(key::shortcut_targetMimeType);
    item.trashed = decode.flag(key::trashed);
    item.parentFolderID = decode.text(key::parentFolderID);
    item.isDownloaded = decode.flag(key::isDownloaded);
    item.isDownloading = decode.flag(key::isDownloading);
    item.isUploading = decode.flag(key::isUploading);
    item.isStarred = decode.flag(key::isStarred);
    item.isShared = decode.flag(key::isShared);
    item.sharingUser = decode.text(key::sharingUser);
    item.thumbnailLink = decode.text(key::thumbnailLink);
    item.webViewLink = decode.text(key::webViewLink);
    // One check is enough because every read after the first failure returned a default without
    // touching failure().
    if (!decode.failure().isEmpty()) {
        if (error) {
            *error = decode.failure();
        }
        return std::nullopt;
    }
    return item;
}
