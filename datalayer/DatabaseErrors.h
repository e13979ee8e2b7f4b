#pragma once
// The fixed set of errors the data layer reports to a user interface. Each value is built
// once and every read returns the same object; interfaces tell them apart by code.

#include "platform/Error.h"

#include <QString>

#include <optional>

class DatabaseErrors {
public:
    DatabaseErrors() = delete;

    static const platform::Error& noNetwork();
    static const platform::Error& error403();
    static const platform::Error& error429();
    static const platform::Error& noAccess();
    static const platform::Error& authProblem();
    static const platform::Error& otherErrors();
    static const platform::Error& userCancelUploadDownload();
    static const platform::Error& errorUploadCancelled();
    static const platform::Error& errorDownloadCancelled();
    static const platform::Error& maxiumUserLimitEarched();
    // Drive answered as busy every time for minutes on end: a new item it did not make goes.
    static const platform::Error& keptBusy();
    // A local file of an upload could not be read (gone, not a plain file, refused, changed
    // while it went): that file alone stays home, the other uploads go on.
    static const platform::Error& errorFileNotUploaded();

    // noAccess()'s message naming the account whose sign-in ended: with several accounts,
    // the user learns which one goes.
    static QString noAccessMessage(const QString& email);

    // A change Drive refused for good and that was undone, named on the banner under its
    // reason: "1 change was undone: “Report.txt”".
    static constexpr const char* kOneChangeUndone = "1 change was undone: %1";
    static constexpr const char* kChangesUndone = "%1 changes were undone: %2";
    // A new item Drive did not make, and why: "“photo.jpg copy” was not made: …".
    static constexpr const char* kNotMade = "\u201C%1\u201D was not made: %2";
    // Changes still queued while Drive keeps answering as busy, told once under why.
    static constexpr const char* kBusyNow = "Google Drive keeps answering that it is busy.";
    static constexpr const char* kOneChangeWaits = "1 change waits to reach Google Drive: %1";
    static constexpr const char* kChangesWait = "%1 changes wait to reach Google Drive: %2";
    // Why Drive refused a change, for the user: the words of a reason Drive gave that we
    // know, else Drive's own message where `told` is the bare "An error occurred", else the
    // message of `told`, the error the change is reported with.
    static QString refusalReason(const platform::Error& cause, const platform::Error& told);

    // Maps a failure from Drive, the network or the sign-in layer to one of the values
    // above by its code, and a 403 also by its reason; an absent error stays absent. Drive's
    // 401, which comes only after the token's renewal, ends the sign-in.
    static std::optional<platform::Error> databaseError(const std::optional<platform::Error>& from);

    // Whether a failure from Drive, the network or the sign-in layer passes by itself, so
    // the request is worth sending again: Drive not reached (refused or lost connection, no
    // name resolution, a time-out, a failed TLS handshake), a rate limit or a server error
    // once the transport's own tries are spent, a renewal of the token that met a busy
    // sign-in service (a 5xx or 429, server_error, temporarily_unavailable). Anything else is
    // Drive or Google refusing the request itself; a 401 is the renewed token refused too.
    static bool isTransient(const platform::Error& error);
    // Of those, the ones where Drive could not be reached at all.
    static bool isUnreachable(const platform::Error& error);
};
