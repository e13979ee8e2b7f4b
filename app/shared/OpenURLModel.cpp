#include "app/shared/OpenURLModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/MainWindowSteps.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/UserModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/BundleInfo.h"
#include "platform/RunningApplications.h"
#include "platform/WidgetCenter.h"
#include "platform/Workspace.h"

#include <QPointer>

OpenURLModel::App OpenURLModel::currentApp()
{
    const QString identifier = platform::BundleInfo::mainIdentifier();
    if (identifier == QLatin1String(platform::programs::kMainApplication))
        return App::main;
    if (identifier == QLatin1String(platform::programs::kMenuBarApplication))
        return App::menubar;
    if (identifier == QLatin1String(platform::programs::kWidget))
        return App::widget;
    return App::other;
}

void OpenURLModel::notifyCompanions()
{
    if (currentApp() != App::main)
        return;
    // The widget is only told while the menu-bar program runs, as it is the one that shows it.
    if (!platform::RunningApplications::isRunning(QString::fromLatin1(platform::programs::kMenuBarApplication)))
        return;
    const QUrl url(QString::fromLatin1(AppStrings::kMenuBarReloadUserUrl));
    if (!url.isValid())
        return;
    platform::WidgetCenter::reloadTimelines(QString::fromLatin1(AppStrings::kWidgetKind));
    platform::Workspace::open(url);
}

void OpenURLModel::handle(const QUrl& url)
{
    if (currentApp() != App::main)
        return;
    if (url.scheme() == QLatin1String(platform::urlschemes::kMainApplication)) {
        if (!url.isValid() || !url.hasQuery())
            return;
        if (url.query() != QLatin1String(AppStrings::kNewAccountQuery))
            return;  // "open" and the rest only bring the program up
        MainWindowSteps* steps = MainWindowSteps::installed();
        if (!steps)
            return;
        UserModel* userModel = steps->userModel();
        if (userModel->users.size() > 2) {
            GDatabaseManager::notifyError(DatabaseErrors::maxiumUserLimitEarched());
            return;
        }
        QPointer<UserModel> weakModel(userModel);
        GDatabaseManager::signIn([weakModel](bool success) {
            if (weakModel)
                weakModel->signInDidFinish(success);
        });
        return;
    }
    openInPreferredBrowser(url);
}
