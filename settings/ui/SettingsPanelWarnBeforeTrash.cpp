/*
 * Builds the Trash-warning row: a label and a switch sharing one text. The switch starts from the
 * loaded preference, and every toggle writes the opposite bool to the shared defaults: turning the
 * warning off stores true, turning it on stores false.
 */
#include "settings/ui/SettingsPanelWarnBeforeTrash.h"

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPanelModel.h"
#include "settings/ui/SettingsSwitch.h"

#include <QHBoxLayout>
#include <QLabel>

SettingsPanelWarnBeforeTrash::SettingsPanelWarnBeforeTrash(QWidget* parent) : QWidget(parent)
{
    const QString text = tr("Show warning before emptying the Trash");
    // The switch's accessible name is the row's visible text, so a screen reader names it like the
    // label.
    switch_ = new SettingsSwitch(text, this);
    switch_->setChecked(SettingsPanelModel::loadWarnBeforeTrash());
    connect(switch_, &SettingsSwitch::toggled, this, [](bool showWarningBeforeEmptying) {
        // Stored inverted: absent means ask.
        platform::UserDefaults::shared().setBool(QString::fromLatin1(SettingsKeys::kWarnBeforeTrash),
                                                 !showWarningBeforeEmptying);
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}
