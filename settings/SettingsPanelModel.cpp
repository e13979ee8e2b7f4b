#include "settings/SettingsPanelModel.h"

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"

bool SettingsPanelModel::loadWarnBeforeTrash()
{
    // Stored inverted, so that a fresh installation (nothing stored) asks. Any program can
    // write the suite: only a stored Boolean turns the question off.
    const QVariant stored = platform::UserDefaults::shared().object(QString::fromLatin1(SettingsKeys::kWarnBeforeTrash));
    return !(stored.typeId() == QMetaType::Bool && stored.toBool());
}
