/*
 * Keeps the start-at-login switch in step with the login item, reading the login items through
 * isEnabled for every decision. apply registers or unregisters only when the state differs. It
 * emits failed when a read afterwards shows the change did not take effect.
 */
#include "settings/SettingsPanelOpenAtLogin.h"

#include "platform/BundleInfo.h"
#include "platform/LoginItems.h"

#include <QCoreApplication>

namespace {

QString itemName()
{
    return QStringLiteral("Menubar Tovra");
}

}  // namespace

QString SettingsPanelOpenAtLogin::identifier()
{
    return QString::fromLatin1(platform::programs::kMenuBarApplication);
}

QString SettingsPanelOpenAtLogin::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/menubartovra");
}

SettingsPanelOpenAtLogin::SettingsPanelOpenAtLogin(const QString& program, QObject* parent)
    : QObject(parent), program_(program)
{
    atlogin_ = isEnabled();
    // apply finds the item already in the state just read, so it returns at once unless the item
    // changed in between.
    apply(atlogin_);
}

void SettingsPanelOpenAtLogin::setAtlogin(bool wanted)
{
    atlogin_ = wanted;
    apply(wanted);
    // What the login items hold now, not what was asked for; read, not applied again.
    atlogin_ = isEnabled();
    emit atloginChanged(atlogin_);
}

bool SettingsPanelOpenAtLogin::isEnabled() const
{
    return platform::LoginItems::isEnabled(identifier());
}

void SettingsPanelOpenAtLogin::apply(bool wanted)
{
    if (isEnabled() == wanted)
        return;
    if (wanted) {
        platform::LoginItems::registerItem(identifier(), itemName(), program_);
        // Success is judged by reading the login items back.
        if (!isEnabled())
            emit failed(tr("Couldn't add Menubar Tovra Helper to launch at login."));
    } else {
        platform::LoginItems::unregisterItem(identifier(), itemName());
        if (isEnabled())
            emit failed(tr("Couldn't remove Menubar Tovra Helper to launch at login."));
    }
}
