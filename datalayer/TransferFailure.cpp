#include "datalayer/TransferFailure.h"

#include <cerrno>
#include <cstring>

platform::Error TransferFailure::fileSystemError(int code)
{
    return platform::posixError(code, QString::fromLocal8Bit(std::strerror(code)));
}

bool TransferFailure::isDiskFull(const std::optional<platform::Error>& error)
{
    if (!error)
        return false;
    if (error->userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString() == diskFullReason)
        return true;
    return error->domain == QLatin1StringView(platform::kPosixErrorDomain)
        && (error->code == ENOSPC || error->code == EDQUOT || error->code == EFBIG);
}

platform::Error TransferFailure::reported(platform::Error posted, const QString& user,
                                          const std::optional<platform::Error>& cause)
{
    if (!user.isEmpty())
        posted.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), user);
    if (isDiskFull(cause))
        posted.userInfo.insert(QString::fromLatin1(platform::kErrorReasonKey), QString(diskFullReason));
    return posted;
}
