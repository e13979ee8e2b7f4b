/*
 * Derives a list row's display names, content types, kind text and permissions from one GData
 * record, reading Drive's capability map so that an unlisted entry counts as granted. Helpers in
 * the anonymous namespace pick the content type and look up capabilities. The methods read the
 * shared record through `data` and never change this row; verifyGoogleFile instead builds a new
 * row, and its write detaches that row's record from this one. Equality and qHash read the same
 * seven fields.
 */
#include "datalayer/KQProviderItem.h"

#include "datalayer/TextHelpers.h"

#include <QHash>

namespace {

// Matched with contains rather than as a prefix, in isGoogleItem and isGoogleDocDownloadable.
constexpr QLatin1StringView kGooglePrefix{"application/vnd.google-apps."};
constexpr QLatin1StringView kGoogleFolder{"application/vnd.google-apps.folder"};

// The Google kinds Drive can export to a file; the others exist only on the web.
constexpr QLatin1StringView kExportableGoogleTypes[] = {
    QLatin1StringView("application/vnd.google-apps.spreadsheet"),
    QLatin1StringView("application/vnd.google-apps.document"),
    QLatin1StringView("application/vnd.google-apps.drawing"),
    QLatin1StringView("application/vnd.google-apps.presentation"),
};

// My Drive's root is a folder whatever MIME type its record carries; every other item takes the
// type GData::utType maps its MIME type to.
platform::ContentType contentTypeFor(const QString& identifier, const QString& mimeType) {
    if (identifier == KQProviderItem::rootItemIdentifier) {
        return platform::ContentType::folder();
    }
    return GData::utType(mimeType);
}

// Drive lists only some capabilities, and placeholders and pseudo-items none: what is not
// listed is allowed, and Drive refuses at send time if it was wrong.
std::optional<bool> storedCapability(const GData& data, const QString& key) {
    // A single constFind keeps a listed false apart from an unlisted key, which the callers treat
    // differently.
    if (const auto it = data.capabilities.constFind(key); it != data.capabilities.cend()) {
        return *it;
    }
    return std::nullopt;
}

// Unlisted means granted, so a record with an empty capability map allows every action asked here.
bool capability(const GData& data, const QString& key) {
    return storedCapability(data, key).value_or(true);
}

}  // namespace

KQProviderItem::KQProviderItem(const GData& record)
    : data(record), itemIdentifier(record.identifier), parentItemIdentifier_(record.parentFolderID) {
    // The name with extension is built once from the record's type; the lower-cased name derives
    // from it, and filenameNoExt is Drive's bare name.
    filename = contentTypeFor(record.identifier, record.mimeType).appendingPathExtension(record.filename);
    filenameNoExt = record.filename;
    filenamelowercase = filename.toLower();
}

KQProviderItem KQProviderItem::trashItem() { return KQProviderItem(GData::trashItem()); }

KQProviderItem KQProviderItem::sharedWithMeItem() { return KQProviderItem(GData::sharedWithMeItem()); }

KQProviderItem KQProviderItem::searchItem() { return KQProviderItem(GData::searchingItem()); }

platform::ContentType KQProviderItem::contentType() const { return contentTypeFor(itemIdentifier, data->mimeType); }

platform::ContentType KQProviderItem::contentImageType() const {
    if (data->shortcut_targetID.isEmpty()) {
        return contentType();
    }
    return GData::utType(data->shortcut_targetMimeType);
}

bool KQProviderItem::isAlias() const { return !data->shortcut_targetID.isEmpty(); }

bool KQProviderItem::isTrash() const { return data->mimeType == trashMimeType; }

// True for any MIME type containing the Google prefix except the folder type, so a Google folder
// counts as an ordinary item here.
bool KQProviderItem::isGoogleItem() const {
    return data->mimeType.contains(kGooglePrefix) && !data->mimeType.contains(kGoogleFolder);
}

bool KQProviderItem::isGoogleDocDownloadable() const {
    if (!data->mimeType.contains(kGooglePrefix)) {
        return true;
    }
    // Only an exact match with one of the four exportable kinds passes; any other Google kind, a
    // form or a folder for instance, gives false.
    for (const QLatin1StringView exportable : kExportableGoogleTypes) {
        if (data->mimeType == exportable) {
            return true;
        }
    }
    return false;
}

// Shared with me shows no kind. Otherwise the type's description, or else its extension, goes
// through the kind converter, and a type with neither falls back to "Document".
QString KQProviderItem::kind() const {
    if (data->mimeType == sharedWithMeMimeType) {
        return QString();
    }
    const platform::ContentType type = contentType();
    if (!type.description().isEmpty()) {
        return TextHelpers::googleKindConverter(type.description());
    }
    if (const QString extension = type.preferredFilenameExtension(); !extension.isEmpty()) {
        return TextHelpers::googleKindConverter(extension);
    }
    return QStringLiteral("Document");
}

QString KQProviderItem::documentSizeString() const { return TextHelpers::toString(data->size); }

bool KQProviderItem::canRename() const { return capability(data, QStringLiteral("canRename")); }

bool KQProviderItem::canDelete() const { return capability(data, QStringLiteral("canDelete")); }

bool KQProviderItem::canDuplicate() const { return capability(data, QStringLiteral("canCopy")); }

bool KQProviderItem::canTrash() const { return capability(data, QStringLiteral("canTrash")); }

bool KQProviderItem::canUntrash() const { return capability(data, QStringLiteral("canUntrash")); }

bool KQProviderItem::canDownload() const {
    // Drive may allow a download of a kind that has no file form (a folder, a form); the
    // row's own test has the last word then.
    const std::optional<bool> stored = storedCapability(data, QStringLiteral("canDownload"));
    if (!stored) {
        return true;
    }
    // A listed grant holds only for a kind with a file form, so a listed true on a Google form
    // still gives false.
    return *stored && isGoogleDocDownloadable();
}

KQProviderItem::ActionCapabilities KQProviderItem::actionCapabilities() const {
    ActionCapabilities granted;
    bool downloadListed = false;
    // Each field starts true and only a listed key overwrites it, so an empty map grants all four;
    // other keys are skipped.
    for (auto it = data->capabilities.cbegin(); it != data->capabilities.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1StringView("canRename")) {
            granted.canRename = *it;
        } else if (key == QLatin1StringView("canCopy")) {
            granted.canDuplicate = *it;
        } else if (key == QLatin1StringView("canDownload")) {
            granted.canDownload = *it;
            downloadListed = true;
        } else if (key == QLatin1StringView("canTrash")) {
            granted.canTrash = *it;
        }
    }
    // As canDownload(): a listed grant still needs a kind with a file form.
    if (downloadListed && granted.canDownload) {
        granted.canDownload = isGoogleDocDownloadable();
    }
    return granted;
}

KQProviderItem KQProviderItem::verifyGoogleFile() const {
    if (!isGoogleItem()) {
        return *this;
    }
    // The names other than `filename` keep the Google kind's extension.
    KQProviderItem pdfForm(data);
    // Writing through pdfForm.data detaches its record, so this row's record keeps its MIME type.
    pdfForm.data->mimeType = platform::ContentType::pdf().preferredMimeType();
    pdfForm.filename =
        contentTypeFor(pdfForm.itemIdentifier, pdfForm.data->mimeType).appendingPathExtension(pdfForm.data->filename);
    return pdfForm;
}

bool KQProviderItem::operator==(const KQProviderItem& other) const {
    return itemIdentifier == other.itemIdentifier && filename == other.filename &&
           parentItemIdentifier_ == other.parentItemIdentifier_ && data->trashed == other.data->trashed &&
           data->isStarred == other.data->isStarred && data->isDownloading == other.data->isDownloading &&
           data->isUploading == other.data->isUploading;
}

// Delegates to the free qHash with seed 0, the value std::hash also gives.
std::size_t KQProviderItem::hashValue() const { return qHash(*this, 0); }

// Hashes exactly the seven fields operator== compares, so rows that compare equal hash alike; a
// field added to one must go into the other.
std::size_t qHash(const KQProviderItem& item, std::size_t seed) noexcept {
    return qHashMulti(seed, item.itemIdentifier, item.filename, item.parentItemIdentifier(), item.data->trashed,
                      item.data->isStarred, item.data->isDownloading, item.data->isUploading);
}
