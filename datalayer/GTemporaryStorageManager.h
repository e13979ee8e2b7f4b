#pragma once
// The account's temporary folders under the suite's private temporary root:
// {root}/{user}/Upload/{uuid}/ for copies of what is being uploaded, and
// {root}/{user}/Download/{identifier}/{filename} for fetched content. Every name that comes
// from Drive or the account is reduced to one safe path component, every folder is created
// private, and nothing is written through a symbolic link. Owned by its database manager.

#include "platform/Error.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

class GTemporaryStorageManager {
public:
    static constexpr QLatin1StringView errorDomain{"TemporaryStorage"};
    static constexpr QLatin1StringView uploadFolderName{"Upload"};
    static QString downloadFolderName();

    GTemporaryStorageManager() = default;

    // A new {root}/{user}/Upload/{UUID}/ folder. The path is answered even when the folder
    // could not be made (`error` then tells why); copies into it will fail.
    QString createUploadFolder(const QString& user, std::optional<platform::Error>* error = nullptr) const;

    // {root}/{user}/Download/{identifier}/{filename}, absent when it would leave the root.
    static std::optional<QString> downloadLocation(const QString& user, const QString& identifier,
                                                   const QString& filename);

    // Creates the folders of `path`, which must lie inside the temporary root as made by
    // downloadLocation(), and leaves an empty file there (a file already there is replaced).
    static std::optional<platform::Error> prepareDownloadLocation(const QString& path);

    // Removes a fetched file once nothing reads it any more, and its item's folder when
    // that is left empty (another fetch of the same item may still use it).
    static void discardDownload(const QString& path);
};
