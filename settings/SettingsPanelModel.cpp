#include "settings/SettingsPanelModel.h"

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"

bool SettingsPanelModel::loadWarnBeforeTrash()
{
    // Stored inverted, so that a fresh installation (nothing stored) asks.
    return !platform::UserDefaults::shared().boolValue(QString::fromLatin1(SettingsKeys::kWarnBeforeTrash));
}
