/*
 * Turns failed transfers into the user-facing errors of DatabaseErrors, carrying extra facts in
 * userInfo. Those facts are the account's e-mail, a "diskFull" or "fileChanged" reason, the names
 * of the files concerned under filesKey, and Drive's refusal text under refusalKey. reported() is
 * the common first step: the builders start from a fixed DatabaseErrors error and then set their
 * own message. The readers isDiskFull(), isChangedFile() and refusal() look back at those keys, so
 * writers and readers must use the same keys and values.
 */
#include "datalayer/TransferFailure.h"

#include "datalayer/DatabaseErrors.h"

#include <cerrno>
#include <cstring>

platform::Error TransferFailure::fileSystemError(int code)
{
    // std::strerror gives text in the C locale's encoding, hence fromLocal8Bit rather than
    // Latin-1.
    return platform::posixError(code, QString::fromLocal8Bit(std::strerror(code)));
}

bool TransferFailure::isDiskFull(const std::optional<platform::Error>& error)
{
    if (!error)
        return false;
    // The reason key is checked first so that an error already passed through reported() still
    // counts as disk-full, even though its domain and code are now DatabaseErrors' rather than
    // POSIX.
    if (error->userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString() == diskFullReason)
        return true;
    // The same numbers in any other domain do not count; only POSIX-domain errors are compared
    // with these errno values.
    return error->domain == QLatin1StringView(platform::kPosixErrorDomain)
        && (error->code == ENOSPC || error->code == EDQUOT || error->code == EFBIG);
}

platform::Error TransferFailure::reported(platform::Error posted, const QString& user,
                                          const std::optional<platform::Error>& cause)
{
    // An empty `user` leaves the e-mail key unset rather than storing an empty address.
    if (!user.isEmpty())
        posted.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), user);
    // The reason comes from `cause`, not from `posted`, which is usually a fixed DatabaseErrors
    // error with no reason of its own.
    if (isDiskFull(cause))
        posted.userInfo.insert(QString::fromLatin1(platform::kErrorReasonKey), QString(diskFullReason));
    return posted;
}

QString TransferFailure::listed(const QStringList& names)
{
    // A banner has room for a few names; the rest are counted.
    constexpr qsizetype kNamed = 5;
    // With 7 names, mid(0, 5) joins the first five and the suffix adds " and 2 more". With exactly
    // 5 names there is no suffix. With none the text is empty.
    QString text = names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

platform::Error TransferFailure::filesNotUploaded(const QStringList& names, const QString& user)
{
    platform::Error error = reported(DatabaseErrors::errorFileNotUploaded(), user);
    // With no names the message stays the one errorFileNotUploaded() gives, but filesKey is still
    // set, to an empty list.
    if (names.size() == 1) {
        error.message = QStringLiteral("\u201C%1\u201D cannot be read and was not uploaded").arg(names.first());
    } else if (!names.isEmpty()) {
        error.message =
            QStringLiteral("%1 files cannot be read and were not uploaded: %2").arg(names.size()).arg(listed(names));
    }
    error.userInfo.insert(QString(filesKey), names);
    return error;
}

platform::Error TransferFailure::notUploaded(bool changed)
{
    platform::Error error = DatabaseErrors::errorFileNotUploaded();
    // Only this reason tells a changed file apart from an unreadable one; both share
    // errorFileNotUploaded()'s code.
    if (changed)
        error.userInfo.insert(QString::fromLatin1(platform::kErrorReasonKey), QString(fileChangedReason));
    return error;
}

bool TransferFailure::isChangedFile(const std::optional<platform::Error>& error)
{
    // Only the code is compared, not the domain, and the reason must match exactly.
    return error && error->code == DatabaseErrors::errorFileNotUploaded().code
        && error->userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString() == fileChangedReason;
}

platform::Error TransferFailure::filesChanged(const QStringList& names, const QString& user,
                                              const QStringList& unreadable)
{
    platform::Error error = reported(DatabaseErrors::errorFileNotUploaded(), user);
    if (names.size() == 1) {
        error.message = QStringLiteral("\u201C%1\u201D changed while it was being uploaded and was not uploaded")
                            .arg(names.first());
    } else {
        error.message = QStringLiteral("%1 files changed while they were being uploaded and were not uploaded: %2")
                            .arg(names.size())
                            .arg(listed(names));
    }
    // The unreadable files' message comes first, then a line break, then the changed files'
    // message. filesKey follows the same order: unreadable names, then changed ones.
    if (!unreadable.isEmpty())
        error.message = filesNotUploaded(unreadable, user).message + QLatin1Char('\n') + error.message;
    error.userInfo.insert(QString(filesKey), unreadable + names);
    return error;
}

void TransferFailure::keepRefusal(platform::Error& mapped, const platform::Error& cause)
{
    // An empty reason, or one equal to the generic otherErrors() text, is not kept, so refusal()
    // answers empty and the banner adds nothing that says only "it failed".
    const QString why = DatabaseErrors::refusalReason(cause, mapped);
    if (!why.isEmpty() && why != DatabaseErrors::otherErrors().message)
        mapped.userInfo.insert(QString(refusalKey), why);
}

QString TransferFailure::refusal(const std::optional<platform::Error>& error)
{
    // A missing error, or one without the key, gives an empty string.
    return error ? error->userInfo.value(QString(refusalKey)).toString() : QString();
}

platform::Error TransferFailure::uploadRefused(const QString& refused, const QString& refusal,
                                               const QStringList& stopped, const QString& user)
{
    platform::Error error = reported(DatabaseErrors::errorUploadCancelled(), user);
    error.message = QStringLiteral("\u201C%1\u201D was not uploaded").arg(refused);
    if (!refusal.isEmpty())
        error.message += QStringLiteral(": ") + refusal;
    if (!stopped.isEmpty())
        error.message += QLatin1Char('\n') + uploadsCancelled(stopped, user).message;
    // The refused item is listed first, ahead of the files stopped with it.
    error.userInfo.insert(QString(filesKey), QStringList{refused} + stopped);
    return error;
}

platform::Error TransferFailure::uploadsCancelled(const QStringList& names, const QString& user)
{
    platform::Error error = reported(DatabaseErrors::errorUploadCancelled(), user);
    if (names.size() == 1)
        error.message = QStringLiteral("\u201C%1\u201D was not uploaded").arg(names.first());
    else if (!names.isEmpty())
        error.message = QStringLiteral("%1 files were not uploaded: %2").arg(names.size()).arg(listed(names));
    // With no names neither the message nor filesKey is touched, unlike filesNotUploaded(), which
    // stores an empty list.
    if (!names.isEmpty())
        error.userInfo.insert(QString(filesKey), names);
    return error;
}
