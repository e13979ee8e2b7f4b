/*
 * Lays out the label, the recorder and a hidden caption, then listens on two channels. In-process
 * notifications from the recorder's model, on an end of recording or a clear, clear the caption
 * and tell the menu-bar program to register the key again. Cross-process notifications from the
 * menu-bar program set the caption to its answer and emit menuBarProgramAnswered. Without grab
 * support in the session, the caption states that at once and no cross-process listener is added.
 * After subscribing, the row posts a status request so a running menu-bar program answers right
 * away.
 */
#include "settings/ui/SettingsPanelShortcutRecorderView.h"

#include "platform/BundleInfo.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/GlobalHotKeys.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/ui/KQShortcutRecorder.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsPanelShortcutRecorderView::SettingsPanelShortcutRecorderView(bool isEnabled, QWidget* parent)
    : QWidget(parent),
      recorder_(new KQShortcutRecorder(QString::fromLatin1(SettingsKeys::kQuickSearch), this)),
      statusLabel_(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Quick Search"), this);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(recorder_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    QFont caption = statusLabel_->font();
    caption.setPixelSize(10);
    statusLabel_->setFont(caption);
    statusLabel_->hide();
    column->addWidget(statusLabel_);

    // The observers end with this row.
    const auto changed = [this](const platform::Notification&) {
        // What the menu-bar program said of the former key no longer holds.
        showStatus({});
        notifyShortcutDidChange();
    };
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidEndRecording), this, changed);
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidClear), this, changed);

    const QString needsX11 = tr("Global shortcuts need an X11 session.");
    // Without grabs the caption stays on this text, because no answer from the menu-bar program is
    // listened for.
    if (!platform::GlobalHotKeys::sessionSupportsGrabs()) {
        showStatus(needsX11);
    } else {
        // Only the menu-bar program grabs the key: it says how that went, after each change and
        // when asked now.
        const QString menuBar = QString::fromLatin1(platform::programs::kMenuBarApplication);
        // Each answer pairs a notification name with the caption it shows; "registered" maps to
        // the empty text, which hides the line.
        const std::pair<const char*, QString> answers[] = {
            {SettingsNotifications::kShortcutRegistered, QString()},
            {SettingsNotifications::kShortcutTaken,
             tr("Another program uses this shortcut, so it does nothing. Choose another one.")},
            {SettingsNotifications::kShortcutNeedsX11, needsX11},
        };
        for (const auto& [name, text] : answers) {
            // Only notifications sent by the menu-bar program's name are observed, and `this` is
            // their owner.
            platform::DistributedNotificationCenter::addObserver(QString::fromLatin1(name), menuBar, this, [this, text] {
                showStatus(text);
                emit menuBarProgramAnswered();
            });
        }
        // The request is posted only after all three observers exist, so an immediate answer is
        // not missed.
        platform::DistributedNotificationCenter::post(QString::fromLatin1(SettingsNotifications::kShortcutStatusRequest));
    }
    // This runs last, so the dimming and disabling cover every widget already in the row.
    setRowEnabled(isEnabled);
}

void SettingsPanelShortcutRecorderView::showStatus(const QString& text)
{
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}

void SettingsPanelShortcutRecorderView::setRowEnabled(bool isEnabled)
{
    // A disabled parent disables its children, so the recorder takes no input while the row is
    // off.
    setEnabled(isEnabled);
    if (isEnabled) {
        // Installing a null effect removes the dimming; Qt deletes a widget's previous effect when
        // a new one is set, so repeated calls do not pile up effects.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* dimmed = new QGraphicsOpacityEffect(this);
    dimmed->setOpacity(0.5);
    setGraphicsEffect(dimmed);
}

bool SettingsPanelShortcutRecorderView::notifyShortcutDidChange()
{
    // The result is whatever the cross-process post reports.
    return platform::DistributedNotificationCenter::post(QString::fromLatin1(SettingsNotifications::kShortcutDidChange));
}
