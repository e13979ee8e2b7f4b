#pragma once
// How a failed transfer reaches the user: the fixed error of DatabaseErrors that the failure
// posts, with the account's e-mail and, when the file system was full, the reason "diskFull",
// so the user learns what to free rather than only that something failed.

#include "platform/Error.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>

class TransferFailure {
public:
    TransferFailure() = delete;

    static constexpr QLatin1StringView diskFullReason{"diskFull"};
    static constexpr QLatin1StringView fileSystemDomain{platform::kPosixErrorDomain};

    // A file-system error with errno `code` and its text.
    static platform::Error fileSystemError(int code);
    // ENOSPC, EDQUOT or EFBIG (a file larger than the file system or its limit allows).
    static bool isDiskFull(const std::optional<platform::Error>& error);
    // `posted` for `user`, carrying the disk-full reason when `cause` was a full disk.
    static platform::Error reported(platform::Error posted, const QString& user,
                                    const std::optional<platform::Error>& cause = std::nullopt);

    // errorFileNotUploaded() for one file; when it `changed` since its upload began, with the
    // reason fileChangedReason, so it is told as changed rather than unreadable.
    static constexpr QLatin1StringView fileChangedReason{"fileChanged"};
    static platform::Error notUploaded(bool changed);
    static bool isChangedFile(const std::optional<platform::Error>& error);

    // The key under which filesNotUploaded() lists every name, the message naming a few.
    static constexpr QLatin1StringView filesKey{"files"};
    // One error for every file of an upload that stayed home because it could not be read:
    // errorFileNotUploaded() with a message naming them, for `user`.
    static platform::Error filesNotUploaded(const QStringList& names, const QString& user);
    // The same for files that changed while they were being uploaded; with `unreadable` too,
    // one error telling both.
    static platform::Error filesChanged(const QStringList& names, const QString& user,
                                        const QStringList& unreadable = {});
    // A few of `names` joined for a banner, the rest counted: "a, b, c, d, e and 2 more".
    static QString listed(const QStringList& names);
    // errorUploadCancelled() for `user`, its message naming the files that did not reach Drive
    // (none named: the message as it stands), listed under filesKey.
    static platform::Error uploadsCancelled(const QStringList& names, const QString& user);

    // Why Drive refused an upload, in the words the other banners use, kept under this key on
    // the error the upload ends with; absent when Drive told no more than that it failed.
    static constexpr QLatin1StringView refusalKey{"refusal"};
    static void keepRefusal(platform::Error& mapped, const platform::Error& cause);
    static QString refusal(const std::optional<platform::Error>& error);
    // errorUploadCancelled() for `user` naming the item Drive refused, with its `refusal` when
    // there is one ("“Trip” was not uploaded: <refusal>"), then the files that did not go with it;
    // all of them listed under filesKey.
    static platform::Error uploadRefused(const QString& refused, const QString& refusal, const QStringList& stopped,
                                         const QString& user);
};
