#pragma once
// The fixed strings of the Drive client, each spelled once: the MIME types Drive gives a
// meaning of its own, and the User-Agent every request carries. Error domains and codes
// are in DriveError.h.

#include <QLatin1StringView>

namespace googleapi {

inline constexpr QLatin1StringView kFolderMimeType{"application/vnd.google-apps.folder"};
inline constexpr QLatin1StringView kShortcutMimeType{"application/vnd.google-apps.shortcut"};
// Every Google-native type (documents, folders, shortcuts...) starts so.
inline constexpr QLatin1StringView kGoogleAppsMimePrefix{"application/vnd.google-apps."};

// Google asks clients that accept gzip to say so in the User-Agent too. QtNetwork itself
// sends "Accept-Encoding: gzip, deflate" and decodes the answer, as long as we do not set
// that header ourselves.
inline constexpr const char* kUserAgent = "DriveTovra/0.1 (gzip)";

}  // namespace googleapi
