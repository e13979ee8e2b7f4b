// The DriveTovra main application.

#include "app/core/ui/VantrelApp.h"
#include "platform/BundleInfo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // First: the identity decides the defaults suite, the URL schemes and the bus name.
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMainApplication));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drivetovra"));
    QApplication::setDesktopFileName(QString::fromLatin1(platform::programs::kMainApplication));
    VantrelApp app;
    return app.exec(QApplication::arguments());
}
