/*
 * Gives the fixed sign-in scopes, the client prefix read from the main BundleInfo, and the
 * compiled-in app group name.
 */
#include "driveaccess/GScopes.h"

#include "platform/BundleInfo.h"

const QStringList& GScopes::scopes()
{
    // Built once on first call and shared by every caller after that.
    static const QStringList list{QStringLiteral("https://www.googleapis.com/auth/drive"), QStringLiteral("email")};
    return list;
}

std::optional<QString> GScopes::clientIdentifierPrefix()
{
    const std::optional<QString> prefix = platform::BundleInfo::main().string(platform::bundlekeys::kClientIdPrefix);
    // An empty prefix in the table counts as none.
    return prefix && !prefix->isEmpty() ? prefix : std::nullopt;
}

QString GScopes::appGroupIdentifier()
{
    return QString::fromLatin1(platform::kAppGroupName);
}
