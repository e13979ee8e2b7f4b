#include "app/shared/OpenURLModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/MainWindowSteps.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/UserModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/BundleInfo.h"
#include "platform/RunningApplications.h"
#include "platform/WidgetCenter.h"
#include "platform/Workspace.h"

#include <QPointer>

#include <atomic>

namespace {

// Set from the start of a sign-in this handler began to its end, which covers the time before
// the browser is opened and the sign-in starts waiting for its redirect.
std::atomic<bool> addingAccount{false};

}  // namespace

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
    // The widget host runs on its own: told directly, it never shows a signed-out account's
    // files until its next timeline, whether or not the menu-bar program runs.
    platform::WidgetCenter::reloadTimelines(QString::fromLatin1(AppStrings::kWidgetKind));
    if (!platform::RunningApplications::isRunning(QString::fromLatin1(platform::programs::kMenuBarApplication)))
        return;
    const QUrl url(QString::fromLatin1(AppStrings::kMenuBarReloadUserUrl));
    if (!url.isValid())
        return;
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
        // Any page can open this address: it never cancels a sign-in the user has under way,
        // and the window has already come forward.
        if (addingAccount || KQAuthorizationsRedirectURI::shared().isWaiting())
            return;
        MainWindowSteps* steps = MainWindowSteps::installed();
        if (!steps)
            return;
        UserModel* userModel = steps->userModel();
        if (userModel->users.size() > 2) {
            GDatabaseManager::notifyError(DatabaseErrors::maxiumUserLimitEarched());
            return;
        }
        addingAccount = true;
        QPointer<UserModel> weakModel(userModel);
        GDatabaseManager::signIn([weakModel](bool success) {
            addingAccount = false;
            if (weakModel)
                weakModel->signInDidFinish(success);
        });
        return;
    }
    openInPreferredBrowser(url);
}
