/*
 * Tests the two sign-out buttons on the two-account fixture. The button given an address signs out
 * that account only, the plain one signs out the active account and removes the stored active key,
 * and with no active account the plain button changes nothing.
 */
#include "driveaccess/ui/KQSignOutButton.h"
#include "driveaccess/ui/KQSignOutEmailButton.h"
#include "tests/driveaccess/ui/KQAuthViewsFixture.h"

using namespace dt::test;
using namespace dt::test::accounts;

namespace {
class KQSignOutButtonTest : public AuthViewsTest {};
}  // namespace

TEST_F(KQSignOutButtonTest, SignOutButtonsSignOutTheirAccountOnly)
{
    signInAliceAndBob();
    KQSignOutEmailButton signOutBob(kBob, nullptr, *users);
    KQSignOutButton signOutActive(nullptr, *users);
    EXPECT_EQ(signOutActive.text(), "SIGN Out");
    signOutBob.show();
    signOutActive.show();

    // An account that is not active goes; the active one stays active.
    signOutBob.click();
    EXPECT_EQ(storedUsers(), QStringList{kAlice});
    ASSERT_TRUE(users->activeUser());
    EXPECT_EQ(users->activeUser()->email, kAlice);

    signOutActive.click();
    EXPECT_TRUE(storedUsers().isEmpty());
    EXPECT_FALSE(users->activeUser());
    EXPECT_FALSE(sharedSuite().contains(KQAuthUsers::kActiveUserKey));

    // With no active account the button changes nothing.
    sharedSuite().setStringList(KQAuthUsers::kUsersKey, {kBob});
    // Reread so the users object sees the list written straight into the settings above.
    users->reloadListOfUsers();
    signOutActive.click();
    EXPECT_EQ(storedUsers(), QStringList{kBob});
    EXPECT_EQ(users->loggedUsers(), QSet<QString>{kBob});
}
