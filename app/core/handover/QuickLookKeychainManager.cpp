/*
 * Builds the one keychain handle that both processes use. The access group is the suite's
 * application group, worked out once. The service name is that group and the suffix joined by a
 * dot.
 */
#include "app/core/handover/QuickLookKeychainManager.h"

#include "platform/BundleInfo.h"

namespace {

QString serviceName()
{
    const std::optional<QString>& group = QuickLookKeychainManager::accessGroup();
    const QString suffix = QString::fromLatin1(QuickLookKeychainManager::serviceSuffix);
    // With group "g" the service is "g.comkey"; with no group it would be the bare suffix.
    return group ? *group + QLatin1Char('.') + suffix : suffix;
}

}  // namespace

QuickLookKeychainManager& QuickLookKeychainManager::shared()
{
    static QuickLookKeychainManager manager;
    return manager;
}

const std::optional<QString>& QuickLookKeychainManager::accessGroup()
{
    // A function-local static, so detection runs once, and C++ makes its initialization
    // thread-safe.
    static const std::optional<QString> group = detectAccessGroup();
    return group;
}

std::optional<QString> QuickLookKeychainManager::detectAccessGroup()
{
    return QString::fromLatin1(platform::kAppGroupName);
}

QuickLookKeychainManager::QuickLookKeychainManager() : keychain_(accessGroup(), serviceName(), false)
{
}
