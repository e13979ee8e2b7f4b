/*
 * Reads the chosen browser's identifier from the shared defaults under its settings key.
 */
#include "settings/SettingsPanelWebBrowserModel.h"

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"

std::optional<QString> SettingsPanelWebBrowserModel::loadWebBrowser()
{
    return platform::UserDefaults::shared().string(QString::fromLatin1(SettingsKeys::kWebBrowser));
}
