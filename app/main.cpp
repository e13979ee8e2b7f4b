// The DriveTovra main application.

#include "app/core/ui/VantrelApp.h"
#include "platform/BundleInfo.h"
#include "settings/ShortcutRecorderStorageModel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // First: the identity decides the defaults suite, the URL schemes and the bus name.
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMainApplication));
    // The settings pane records the quick-search key but the menu-bar program listens for it,
    // and a key grab is exclusive: holding it here would keep it from the listener.
    ShortcutRecorderStorageModel::setRegistersHotKeys(false);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drivetovra"));
    QApplication::setDesktopFileName(QString::fromLatin1(platform::programs::kMainApplication));
    VantrelApp app;
    return app.exec(QApplication::arguments());
}
