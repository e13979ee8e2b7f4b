// The account model against the real account store, keychain and fake Drive: the list
// sorted by e-mail, the selection restored and saved, sign-out, and the sign-out of the
// account whose access Drive reports as expired or revoked.

#include "tests/app/core/AppCoreFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "platform/BundleInfo.h"

using dt::test::Posted;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// The helpers read the shared standard defaults store and the fixture's running model directly, so
// they see whatever the model has just written or selected.
class UserModelTest : public dt::test::app::AppCoreTest {
protected:
    static platform::UserDefaults& standard() { return platform::UserDefaults::standard(); }
    // Returns nullopt when the key is absent, which is how the tests tell a removed selection
    // apart from any stored e-mail.
    static std::optional<QString> savedSelection() { return standard().string(AppStrings::kSelectedUserKey); }
    // Yields an empty string when nothing is selected, so a comparison with an e-mail fails
    // instead of dereferencing an empty optional.
    static QString selectedEmail()
    {
        const auto user = model().userModel()->selectedUser();
        return user ? user->email : QString();
    }
};

TEST_F(UserModelTest, WithoutAccountsEveryQueryAnswersItsFallback)
{
    // Subscribed before startModel so the title posted during start-up is captured too.
    Posted titles(AppStrings::KQUpdateWindowTitle);
    GeneralModel& general = startModel();
    // The first title post marks start-up as done; without this wait the checks below could run
    // before the model has settled.
    ASSERT_TRUE(waitUntil([&] { return !titles.notifications.isEmpty(); }));

    EXPECT_TRUE(general.userModel()->users.isEmpty());
    EXPECT_TRUE(general.userModel()->coordinators.isEmpty());
    EXPECT_FALSE(general.userModel()->selectedUser());
    // An invalid QVariant as the notification's object stands for the default window title.
    EXPECT_FALSE(titles.notifications.last().object.isValid()) << "the default title";
    EXPECT_FALSE(toolbar()->areToolbarItemVisible);
    EXPECT_FALSE(savedSelection());

    EXPECT_TRUE(general.coordinatorsOfSelectedUser().isEmpty());
    EXPECT_EQ(general.currentFolderIdentifier(), std::nullopt);
    EXPECT_EQ(general.currentDatabaseManager(), nullptr);
    EXPECT_FALSE(general.isTrashFolder());
    EXPECT_FALSE(general.isSharedWithMeFolder());
    EXPECT_FALSE(general.isSearching());
    EXPECT_FALSE(general.isRootFolder());
    EXPECT_FALSE(general.hasTrashedItems());
    EXPECT_EQ(general.storageUsedText(), std::nullopt);
    EXPECT_EQ(general.storageLimitText(), "unlimited");
    EXPECT_EQ(general.currentAccessToken(), std::nullopt);
    EXPECT_EQ(general.isCurrentAccessTokenExpired(), std::nullopt);
    EXPECT_TRUE(general.backwardNavigationStack().isEmpty());
    // Nested optional: the outer one records whether the callback ran at all, the inner one holds
    // its answer, which must be empty without an account.
    std::optional<std::optional<bool>> refreshed;
    general.refreshCurrentAccessToken([&](std::optional<bool> answer) { refreshed = answer; });
    // The callback must have run before refreshCurrentAccessToken returns, since nothing has been
    // waited for.
    ASSERT_TRUE(refreshed.has_value()) << "answered at once";
    EXPECT_FALSE(refreshed->has_value());

    // Actions without an account do nothing.
    general.requestToForceRefresh();
    general.goToNavigationStack(QString("root"));
    general.endSearch();
    general.userModel()->signOutSelectedUser();
    // Gives any work queued by the actions above a chance to run before checking that nothing
    // changed.
    spinFor(50);
    EXPECT_TRUE(general.userModel()->users.isEmpty());
    EXPECT_FALSE(toolbar()->isSortingButtonDisabled);
}

TEST_F(UserModelTest, AccountsAreSortedAndTheSelectionIsRestoredBySavedEmail)
{
    // The prefixes a, b and c fix the order expected once the list is sorted by e-mail.
    const QString a = uniqueEmail("a"), b = uniqueEmail("b"), c = uniqueEmail("c");
    // Listed by the account store in this order.
    seedAccount(b);
    seedAccount(a);
    seedAccount(c);
    Posted titles(AppStrings::KQUpdateWindowTitle);
    GeneralModel& general = startModel();
    UserModel* users = general.userModel();

    // The store listed b, a, c; the model's list comes out a, b, c, so the sorting is the model's
    // own.
    EXPECT_EQ(emailsOf(users->users), QStringList({a, b, c}));
    ASSERT_EQ(users->coordinators.size(), 3);
    for (const QString& email : {a, b, c})
        EXPECT_TRUE(coordinatorOf(email)) << email.toStdString();
    // A fresh installation selects the first and remembers it.
    EXPECT_EQ(selectedEmail(), a);
    EXPECT_EQ(savedSelection(), a);
    EXPECT_TRUE(toolbar()->areToolbarItemVisible);
    ASSERT_FALSE(titles.notifications.isEmpty());
    // The first title post is the one made for the initial selection, and it carries the selected
    // account's e-mail.
    EXPECT_EQ(titles.notifications.first().object.toString(), a);
    // The selected account's coordinator opened My Drive's root.
    ASSERT_TRUE(waitForListing(*coordinatorOf(a), "root"));
    EXPECT_EQ(general.coordinatorsOfSelectedUser(), QList{coordinatorOf(a)});
    EXPECT_TRUE(coordinatorOf(b)->currentNavigationStack.isEmpty()) << "only the selected account loads";

    struct Row {
        const char* name;
        std::optional<QString> saved;
        QString selected;
    };
    // Each row stores or removes the saved e-mail, reloads, and expects this selection; the rows
    // run in order against the same model and accounts.
    const std::vector<Row> rows = {
        {"a saved account is selected again", b, b},
        {"a signed-out account falls back to the first", uniqueEmail("gone"), a},
        {"nothing saved selects the first", std::nullopt, a},
        {"the same account again", a, a},
    };
    for (const Row& row : rows) {
        if (row.saved)
            standard().setString(AppStrings::kSelectedUserKey, *row.saved);
        else
            standard().removeObject(AppStrings::kSelectedUserKey);
        int changes = 0;
        // Counts changed signals for this row only; the disconnect at the end of the loop keeps
        // counts from adding up across rows.
        QObject::connect(users, &UserModel::changed, users, [&] { ++changes; });
        // The identifier is kept so the wait below can see the new selection even when the same
        // e-mail is chosen again, as in the last row.
        const QUuid before = users->selectedUser()->id;
        users->reloadUsers();
        // Reloading makes new identifiers, so every reload is a full selection change.
        ASSERT_TRUE(waitUntil([&] { return users->selectedUser()->id != before; })) << row.name;
        EXPECT_EQ(selectedEmail(), row.selected) << row.name;
        EXPECT_EQ(savedSelection(), row.selected) << row.name;
        // At least two emissions, one for the replaced list and one for the new selection; extra
        // emissions are tolerated.
        EXPECT_GE(changes, 2) << row.name << ": the new list, then the new selection";
        // Three coordinators after each reload shows that reloading does not add one per account
        // on top of those already there.
        EXPECT_EQ(users->coordinators.size(), 3) << row.name << ": no second coordinator for an account";
        // A null slot removes every connection from changed to users, including the counting
        // lambda above.
        QObject::disconnect(users, &UserModel::changed, users, nullptr);
    }
}

TEST_F(UserModelTest, SigningOutFallsBackToTheNextAccountThenToNone)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    GeneralModel& general = startModel();
    UserModel* users = general.userModel();
    ASSERT_EQ(selectedEmail(), a);

    users->signOutSelectedUser();
    // The list shrinks inside signOutSelectedUser itself, while the new selection arrives later,
    // hence the wait two lines down.
    EXPECT_EQ(emailsOf(users->users), QStringList{b}) << "the list changes at once";
    EXPECT_FALSE(coordinatorOf(a));
    ASSERT_TRUE(waitUntil([&] { return selectedEmail() == b; }));
    EXPECT_EQ(savedSelection(), b);
    // The account leaves the shared drive interface as well, not only the model's list.
    EXPECT_FALSE(KQCoordinatorDriveInterface::shared().availableUsers().contains(a));
    EXPECT_EQ(general.currentDatabaseManager()->user(), b);

    // Subscribed only now so the last post seen comes from the second sign-out.
    Posted titles(AppStrings::KQUpdateWindowTitle);
    users->signOutSelectedUser();
    ASSERT_TRUE(waitUntil([&] { return !users->selectedUser(); }));
    EXPECT_TRUE(users->users.isEmpty());
    EXPECT_TRUE(users->coordinators.isEmpty());
    // With no account left the key is deleted rather than stored empty.
    EXPECT_FALSE(savedSelection()) << "the key is removed";
    ASSERT_FALSE(titles.notifications.isEmpty());
    EXPECT_FALSE(titles.notifications.last().object.isValid());
    EXPECT_FALSE(toolbar()->areToolbarItemVisible);
}

TEST_F(UserModelTest, RevokedAccessSignsOutTheAccountItCameFrom)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    // b's stored grant is marked revoked, so its next token renewal fails.
    seedAccount(b, /*revoked=*/true);
    GeneralModel& general = startModel();
    UserModel* users = general.userModel();
    ASSERT_EQ(selectedEmail(), a);

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    // The unselected account asks Drive for something; its token can no longer be renewed.
    coordinatorOf(b)->refresh();
    ASSERT_TRUE(waitUntil([&] { return !coordinatorOf(b); }));
    ASSERT_FALSE(errors.notifications.isEmpty());
    const auto error = errors.notifications.first().object.value<platform::Error>();
    EXPECT_EQ(error.code, -1);
    // Only the e-mail key in the error's userInfo ties it to b.
    EXPECT_EQ(error.userInfo.value(platform::kErrorEmailKey).toString(), b);
    ASSERT_TRUE(waitUntil([&] { return users->users.size() == 1; }));
    EXPECT_EQ(emailsOf(users->users), QStringList{a});
    EXPECT_EQ(selectedEmail(), a) << "the selected account stays";

    struct Row {
        const char* name;
        std::optional<QString> email;
    };
    // Each row raises a noAccess error through the same path; neither names a listed account, so a
    // must stay signed in.
    const std::vector<Row> rows = {
        {"an account this program does not know", uniqueEmail("stranger")},
        {"no account named", std::nullopt},
    };
    for (const Row& row : rows) {
        platform::Error expired = DatabaseErrors::noAccess();
        if (row.email)
            expired.userInfo.insert(platform::kErrorEmailKey, *row.email);
        GDatabaseManager::notifyError(expired);
        // A fixed pause instead of a wait: the expectation is that nothing happens, so there is no
        // condition to wait for.
        spinFor(50);
        EXPECT_EQ(emailsOf(users->users), QStringList{a}) << row.name;
        EXPECT_EQ(selectedEmail(), a) << row.name;
    }
    // Another code naming the account signs no one out either.
    platform::Error rateLimit = DatabaseErrors::error403();
    // error403 names a, the selected account, and still signs no one out: only the no-access error
    // does.
    rateLimit.userInfo.insert(platform::kErrorEmailKey, a);
    GDatabaseManager::notifyError(rateLimit);
    spinFor(50);
    EXPECT_EQ(emailsOf(users->users), QStringList{a});
}

TEST_F(UserModelTest, AnActionStillInItsBatchReachesDriveAtSignOut)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    // The returned identifier is used both to rename the file and to read it back from the server.
    const QString file = addFile(a, "draft");
    startModel();
    auto coordinator = coordinatorOf(a);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    // A weak pointer holds no ownership, so the test can later see the manager released.
    std::weak_ptr<GDatabaseManager> manager = coordinator->databaseManager;
    // The default quiet period of the batch: only the sign-out can send it in time.
    ASSERT_EQ(manager.lock()->backEnd()->backendCachingActions()->timerToWaitBeforeCloudUpdate(), 5.0);
    manager.lock()->renameItem(file, "final");
    // Dropping the test's own shared pointer leaves the model as the only owner, so the expiry
    // checked below shows the model let go.
    coordinator.reset();

    model().userModel()->signOutUser(a);
    EXPECT_FALSE(coordinatorOf(a));
    // The 15-second limit exceeds the 5-second quiet period, so both the flush and the release
    // have time to arrive.
    ASSERT_TRUE(waitUntil([&] { return server.file(a, file).value("name").toString() == "final"; }, 15000));
    // Released once Drive has answered.
    EXPECT_TRUE(waitUntil([&] { return manager.expired(); }, 15000));
}

TEST_F(UserModelTest, AFinishedSignInAddsTheAccountAndKeepsTheSelection)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(b);
    UserModel* users = startModel().userModel();
    ASSERT_EQ(selectedEmail(), b);

    // What a sign-in leaves behind, reported as failed: nothing changes.
    seedAccount(a);
    // A failed sign-in leaves the model's list as it was, even though the store now holds a.
    users->signInDidFinish(false);
    spinFor(50);
    EXPECT_EQ(emailsOf(users->users), QStringList{b});

    users->signInDidFinish(true);
    ASSERT_TRUE(waitUntil([&] { return users->users.size() == 2; }));
    EXPECT_EQ(emailsOf(users->users), QStringList({a, b}));
    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(a) != nullptr; }));
    spinFor(50);
    // b stays selected although a now sorts first, because b is the saved selection.
    EXPECT_EQ(selectedEmail(), b) << "the saved selection wins over the first in order";
}

TEST_F(UserModelTest, OutsideTheMainApplicationSelectingOnlyStoresTheValue)
{
    // Makes the process report itself as the widget program, which is what switches off the
    // selection's side effects.
    platform::BundleInfo::setMainIdentifier(platform::programs::kWidget);
    Posted titles(AppStrings::KQUpdateWindowTitle);
    // A standalone UserModel, separate from the fixture's, constructed after the identifier is
    // changed.
    UserModel users;
    users.setSelectedUser(User{QUuid::createUuid(), uniqueEmail("a")});
    spinFor(50);
    EXPECT_TRUE(users.selectedUser().has_value());
    // Neither a title post nor a saved key follows the selection here.
    EXPECT_TRUE(titles.notifications.isEmpty());
    EXPECT_FALSE(savedSelection());
}

}  // namespace
