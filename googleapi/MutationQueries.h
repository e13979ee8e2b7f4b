#pragma once
// The Drive v3 requests that change files (delete, update, permission removal, export,
// identifier reservation), as DriveQuery values in the shape of DriveQuery.h's factories.
// They go out one by one through the service or as parts of a BatchRequest.

#include "googleapi/DriveFile.h"
#include "googleapi/DriveQuery.h"

#include <QString>

namespace googleapi::queries {

DriveQuery filesDelete(const QString& fileId);
// files.update of the metadata; a parent is changed only when both are given.
DriveQuery filesUpdate(const QString& fileId, const File& metadata, const QString& addParents = {},
                       const QString& removeParents = {});
DriveQuery permissionsDelete(const QString& fileId, const QString& permissionId);
// files.export; the answer is the exported media itself.
DriveQuery filesExport(const QString& fileId, const QString& mimeType);
// files.get with alt=media; the answer is the file's content.
DriveQuery filesGetMedia(const QString& fileId);
// files.generateIds of `count` identifiers (no space: Drive's default). Drive takes an
// identifier for a shortcut only when it was reserved for shortcuts.
enum class ReservedKind { files, shortcuts };
DriveQuery filesGenerateIds(int count, ReservedKind kind = ReservedKind::files);

}  // namespace googleapi::queries
