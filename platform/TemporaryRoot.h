#pragma once
// The suite's private folder for temporary copies (the Upload and Download folders), and
// the helpers that turn names coming from Drive into paths inside it. The folder lives on
// disk in the user's cache folder: neither the shared /tmp nor $XDG_RUNTIME_DIR, a tmpfs
// capped at a fraction of memory that a large transfer would fill. It is mode 0700 and
// owned by the user, and a folder found there that is not (another owner, a wider mode, a
// symbolic link, not a folder) is refused. Every process that uses the folder holds a
// shared lock on it; the first one alone sweeps what earlier runs left behind.

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

inline constexpr const char* kTemporaryRootErrorDomain = "TemporaryRoot";

class TemporaryRoot {
public:
    // The folder's path, created when missing; empty with `error` set when it cannot be
    // used. Checked on every call, so a folder tampered with later is caught.
    static QString path(std::optional<Error>* error = nullptr);

    // Where path() puts the folder, without creating it.
    static QString location();

    // Empties the folder at `root` (a path() answer) unless another process also uses it;
    // answers whether it did. path() does this once per folder and process, then keeps a
    // shared lock on it for the life of the process.
    static bool sweepLeftovers(const QString& root);

    // Creates `folder` with mode 0700 when missing (its parent must exist) and checks it is
    // a real folder of the user's, readable by nobody else.
    static std::optional<Error> ensurePrivateFolder(const QString& folder);

    // One untrusted name as one path component: "/" and control characters (NUL included)
    // become "_", ".", ".." and the empty name become "_", and the result is at most 255
    // bytes of UTF-8, cut between characters; a long name loses the end of its stem and
    // keeps its extension.
    static QString safeComponent(const QString& name);

    // `stem` followed by `ending` (".pdf", " 2.pdf") in at most 255 bytes of UTF-8: the stem
    // is cut between characters so the ending stays whole, when it fits at all.
    static QString fittedName(const QString& stem, const QString& ending);

    // `text` cut between characters to at most `maxBytes` bytes of UTF-8.
    static QString cutToBytes(const QString& text, qsizetype maxBytes);

    // `root`/`components[0]`/... when every component is a single plain name (use
    // safeComponent first) and the existing part of the path, symbolic links resolved,
    // stays inside `root`. A symbolic link as the last component is refused rather than
    // followed. Answers the path under the canonical form of `root`, or nothing.
    static std::optional<QString> join(const QString& root, const QStringList& components);
};

}  // namespace platform
