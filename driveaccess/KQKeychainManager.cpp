/*
 * Builds the single process-wide keychain store on the first call to shared(). The access group is
 * read once from the main bundle info; the service is the group, a dot and the suffix, or the
 * suffix alone when there is no group. iCloud use is off.
 */
#include "driveaccess/KQKeychainManager.h"

#include "platform/BundleInfo.h"

namespace {

QString serviceName()
{
    const std::optional<QString> group = KQKeychainManager::accessGroup();
    return group ? *group + QLatin1Char('.') + KQKeychainManager::serviceSuffix() : KQKeychainManager::serviceSuffix();
}

}  // namespace

KQKeychainManager& KQKeychainManager::shared()
{
    static KQKeychainManager manager;
    return manager;
}

std::optional<QString> KQKeychainManager::accessGroup()
{
    static const std::optional<QString> group = [] {
        const std::optional<QString> name = platform::BundleInfo::main().string(platform::bundlekeys::kAppGroupName);
        // An empty group name counts as no group.
        return name && !name->isEmpty() ? name : std::nullopt;
    }();
    return group;
}

QString KQKeychainManager::serviceSuffix()
{
    return QStringLiteral("gauth");
}

KQKeychainManager::KQKeychainManager() : keychain_(accessGroup(), serviceName(), false) {}
