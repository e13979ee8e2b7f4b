#include "settings/ui/SettingsPanelShortcutRecorderView.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/ui/KQShortcutRecorder.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

SettingsPanelShortcutRecorderView::SettingsPanelShortcutRecorderView(bool isEnabled, QWidget* parent)
    : QWidget(parent), recorder_(new KQShortcutRecorder(QString::fromLatin1(SettingsKeys::kQuickSearch), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("Quick Search"), this);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(recorder_, 0, Qt::AlignVCenter);

    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidEndRecording), this,
        [](const platform::Notification&) { notifyShortcutDidChange(); });
    setRowEnabled(isEnabled);
}

void SettingsPanelShortcutRecorderView::setRowEnabled(bool isEnabled)
{
    setEnabled(isEnabled);
    if (isEnabled) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* dimmed = new QGraphicsOpacityEffect(this);
    dimmed->setOpacity(0.5);
    setGraphicsEffect(dimmed);
}

bool SettingsPanelShortcutRecorderView::notifyShortcutDidChange()
{
    return platform::DistributedNotificationCenter::post(QString::fromLatin1(SettingsNotifications::kShortcutDidChange));
}
