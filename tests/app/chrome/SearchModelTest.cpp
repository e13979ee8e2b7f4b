// The search field's model driving the selected account's coordinator, against the fake
// Drive: only real changes of the text navigate or end the search.

#include "app/chrome/SearchModel.h"

#include "datalayer/GBackEndConnectivity.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/app/core/AppCoreFixture.h"

using dt::test::ChangeCount;
using dt::test::waitUntil;

namespace {

class SearchModelTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // The monitor starts with the shared connectivity; a path set before that is only
        // delivered later, racing the fixture's check that the process is online.
        installManualNetwork();
        GBackEndConnectivity::shared();
        AppCoreTest::SetUp();
    }
};

}  // namespace

TEST_F(SearchModelTest, OnlyARealChangeOfTheTextNavigatesOrEndsTheSearch)
{
    const QString email = uniqueEmail("search");
    seedAccount(email);
    const QString folder = addFolder(email, "Plans");
    addFile(email, "plan one", folder);
    startModel();
    const auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.01;
    coordinator->navigate(folder);
    ASSERT_TRUE(waitForListing(*coordinator, folder));

    SearchModel* search = model().searchModel();
    ChangeCount changes(search);

    search->setSearchQuery("plan");
    EXPECT_EQ(coordinator->currentStack, QString(AppStrings::kSearchingItemsIdentifier));
    EXPECT_EQ(changes.count, 1);
    ASSERT_TRUE(waitUntil([&] { return namesShown() == QStringList{"plan one"}; }));
    ASSERT_TRUE(waitForListing(*coordinator, AppStrings::kSearchingItemsIdentifier));

    // The same text again (a selection replaced by the same character) starts nothing: a
    // navigation would at once mark the page as reloading and make the toolbar busy.
    search->setSearchQuery("plan");
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(page()->isSoftReload);
    EXPECT_FALSE(toolbar()->isSortingButtonDisabled);

    // Deleting the last character ends the search once and returns to the folder; the
    // query's own reset inside it is no second change.
    search->setSearchQuery("");
    EXPECT_EQ(changes.count, 2);
    ASSERT_TRUE(waitForListing(*coordinator, folder));
    EXPECT_FALSE(coordinator->currentNavigationStack.contains(AppStrings::kSearchingItemsIdentifier));
    EXPECT_EQ(namesShown(), QStringList{"plan one"});
    EXPECT_TRUE(search->searchQuery().isEmpty());
}

TEST_F(SearchModelTest, WithoutAnAccountTheTextIsKeptAndNothingStarts)
{
    startModel();
    ASSERT_FALSE(model().userModel()->selectedUser());
    SearchModel* search = model().searchModel();
    ChangeCount changes(search);

    search->setSearchQuery("report");
    EXPECT_EQ(search->searchQuery(), "report");
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(toolbar()->isSortingButtonDisabled);  // no listing started

    search->setSearchQuery("");
    EXPECT_TRUE(search->searchQuery().isEmpty());
    EXPECT_EQ(changes.count, 2);
}
