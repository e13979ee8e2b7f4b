#pragma once
// An error as it travels with a result: a domain, a numeric code and a message, plus
// extra keys where a layer has more to say (a server's reason, the account it came from).

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace platform {

struct Error {
    QString domain;
    qint64 code = 0;
    QString message;       // the text a user may be shown
    QVariantMap userInfo;  // e.g. "reason" (a server's error reason), "email" (the account)

    bool operator==(const Error&) const = default;
};

// Keys of Error::userInfo that more than one layer reads.
inline constexpr const char* kErrorReasonKey = "reason";
inline constexpr const char* kErrorEmailKey = "email";

// The user's cancel, whichever layer stopped: a browser sign-in, a transfer, a request.
inline constexpr const char* kUserCancelDomain = "UserDidCancel";
inline constexpr qint64 kUserCancelCode = -7;

// A file system failure; the code is the errno value.
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

inline Error posixError(int code, const QString& message)
{
    return Error{QString::fromLatin1(kPosixErrorDomain), code, message, {}};
}

}  // namespace platform

Q_DECLARE_METATYPE(platform::Error)
