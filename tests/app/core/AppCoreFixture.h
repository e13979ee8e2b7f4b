#pragma once
// The main application's models as they run: signed-in accounts on the fake Drive,
// connectivity under the test's control, and GeneralModel::shared() made only when the test
// asks for it, after the accounts are in place.

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "googleapi/OAuthState.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/datalayer/PostedNotifications.h"
#include "tests/support/FakeDriveAccounts.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SignedInState.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test::app {

inline constexpr const char* kFolderMimeType = "application/vnd.google-apps.folder";

class AppCoreTest : public ::testing::Test, protected dt::test::FakeDriveAccounts {
protected:
    void SetUp() override
    {
        FakeDriveAccounts::setUp();
        // Past the first start: the welcome sheet would cover the window.
        platform::UserDefaults::standard().setString(QStringLiteral("lastsavedversion"), QStringLiteral("0"));
    }

    void TearDown() override { tearDown(); }

    void seedAccount(const QString& email, bool revoked = false, qint64 lifetime = 3600)
    {
        FakeDriveAccounts::seedAccount(email, revoked, lifetime);
        if (HasFatalFailure())
            return;
        // The store reads the list when the account coordinator is made, and again on request.
        KQCoordinatorDriveInterface::shared().reloadListOfUsers();
    }

    QString addFile(const QString& email, const QString& name, const QString& parent = "root",
                    const QString& mimeType = "text/plain")
    {
        return server.addFile(email, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{parent}}});
    }

    QString addFolder(const QString& email, const QString& name, const QString& parent = "root")
    {
        return addFile(email, name, parent, kFolderMimeType);
    }

    // The application model with its accounts loaded and the selection restored.
    GeneralModel& startModel()
    {
        GeneralModel& model = GeneralModel::shared();
        const int expected = int(KQCoordinatorDriveInterface::shared().availableUsers().size());
        EXPECT_TRUE(waitUntil([&] {
            return model.userModel()->users.size() == expected && model.userModel()->selectedUser().has_value() == (expected > 0);
        }));
        return model;
    }

    static GeneralModel& model() { return GeneralModel::shared(); }
    static CollectionViewPageModel* page() { return model().pageContainerModel()->collectionViewPageModel(); }
    static ToolbarModel* toolbar() { return model().toolbarModel(); }
    static LoadingPageModel* loading() { return model().pageContainerModel()->loadingPageModel(); }

    std::shared_ptr<CoordinatorModel> coordinatorOf(const QString& email) const
    {
        for (const auto& coordinator : std::as_const(model().userModel()->coordinators)) {
            if (coordinator->user == email)
                return coordinator;
        }
        return nullptr;
    }

    static QStringList emailsOf(const QList<User>& users)
    {
        QStringList emails;
        for (const User& user : users)
            emails << user.email;
        return emails;
    }

    // The folder's own rows as shown, without the Trash and Shared With Me rows of the root.
    static QStringList namesShown()
    {
        QStringList names;
        for (const KQProviderItem& item : std::as_const(page()->sortedItems)) {
            if (item != KQProviderItem::trashItem() && item != KQProviderItem::sharedWithMeItem())
                names << item.filenameNoExt;
        }
        return names;
    }

    // Waits, up to ten seconds, for what a user waits for before looking at a folder:
    // `coordinator` shows `folder` with its listing sorted in place, the toolbar free and the
    // loading page gone (it stays over the rows a moment after they arrive).
    static bool waitForListing(const CoordinatorModel& coordinator, const QString& folder)
    {
        return waitUntil([&] {
            return coordinator.currentStack == folder && page()->isSoftReload && !toolbar()->isSortingButtonDisabled &&
                   !loading()->isLoading && page()->checkConsistency();
        });
    }
};

}  // namespace dt::test::app
