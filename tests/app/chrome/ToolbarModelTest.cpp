/*
 * Checks the toolbar model against a fresh defaults suite per test. Creation takes the stored view
 * type without posting or writing. Each store of the view type writes the defaults, posts the
 * view-type notice and announces changed(), even when the value repeats. Hiding and showing the
 * items announce only on a real switch, and the transfer progress flag switches later on the main
 * loop, even when called from another thread. ChangeCount counts changed(), and spinFor or
 * waitUntil let queued work run before the counts are read.
 */
#include "app/chrome/ToolbarModel.h"

#include "app/shared/AppStrings.h"
#include "platform/UserDefaults.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/datalayer/PostedNotifications.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

using dt::test::ChangeCount;
using platform::UserDefaults;

namespace {

// Key under which the view type is kept in the standard defaults; tests seed it before creation
// and read it back to see what the model wrote.
const QString viewTypeKey = QString::fromLatin1(AppStrings::kViewTypeKey);

// The nine flags hideToolbarItems() clears, in the model's order.
std::vector<bool> visibilityFlags(const ToolbarModel& model)
{
    // The order matters: the show test compares this vector by index, and index 8 is the transfer
    // progress, the one flag showToolbarItems leaves off.
    return {model.isBackButtonVisible,
            model.isForwardButtonVisible,
            model.isViewTypeVisible,
            model.isToogleRightSidebarVisible,
            model.isSortingButtonVisible,
            model.isMoreButtonVisible,
            model.isSearchFieldVisible,
            model.isPersonButtonVisible,
            model.isDownloadProgressVisisble};
}

}  // namespace

TEST(ToolbarModel, CreationTakesTheStoredViewTypeWithoutPostingOrWriting)
{
    // Each row either seeds the key or leaves it absent; out-of-range values such as 7 and -1 must
    // read as 0 (icons), while the stored value itself stays as it was.
    const struct {
        const char* name;
        std::optional<qint64> stored;
        int expected;
    } rows[] = {
        {"first launch shows icons", std::nullopt, 0},
        {"stored list is taken over", 1, 1},
        {"stored icons is taken over", 0, 0},
        {"a value beyond the two options falls back to icons", 7, 0},
        {"a negative value falls back to icons", -1, 0},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A separate suite per row, named by its index, so a value stored by one row cannot leak
        // into the next and a row without a value really finds the key absent.
        dt::test::useFreshStandardDefaults(QString::number(index++));
        if (row.stored) UserDefaults::standard().setInteger(viewTypeKey, *row.stored);
        // Listens from before construction, so a post made while the model is built would be
        // caught.
        dt::test::Posted posted(AppStrings::KQNotificationViewTypeChanging);

        ToolbarModel model;
        // Lets any post queued during construction arrive before the list of notices is checked to
        // be empty.
        dt::test::spinFor(20);

        EXPECT_EQ(model.selectedViewType(), row.expected);
        EXPECT_TRUE(posted.notifications.isEmpty());
        // Creation writes nothing back: a stored 7 stays 7 although the model shows 0, and an
        // absent key stays absent.
        if (row.stored)
            EXPECT_EQ(UserDefaults::standard().integer(viewTypeKey), *row.stored);
        else
            EXPECT_FALSE(UserDefaults::standard().contains(viewTypeKey));
        // Two options: index 0 is the icon grid and index 1 the list, with distinct ids.
        ASSERT_EQ(model.viewType.size(), 2);
        EXPECT_EQ(model.viewType[0].imageName, "square.grid.2x2");
        EXPECT_EQ(model.viewType[1].label, "List");
        EXPECT_NE(model.viewType[0].id, model.viewType[1].id);
    }
}

TEST(ToolbarModel, EveryStoreOfTheViewTypePostsWritesAndAnnouncesEvenWhenUnchanged)
{
    dt::test::useFreshStandardDefaults();
    ToolbarModel model;
    ChangeCount changes(&model);
    // The file views read the model when they hear the notice: the new value must be in place.
    QList<int> seenByObservers;
    // The observer reads the model at the moment of the post, so each recorded value proves the
    // new type was set before the notice went out.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQNotificationViewTypeChanging), nullptr,
        [&](const platform::Notification& n) {
            // The notice carries no object; observers must read the model itself.
            EXPECT_FALSE(n.object.isValid());
            seenByObservers.append(model.selectedViewType());
        });

    // The second store repeats 1 on purpose: it must still post, write and announce, so every
    // store adds one to each count.
    const struct {
        const char* name;
        int value;
    } stores[] = {{"to list", 1}, {"list again", 1}, {"back to icons", 0}};
    int expectedCount = 0;
    for (const auto& store : stores) {
        SCOPED_TRACE(store.name);
        model.setSelectedViewType(store.value);
        ++expectedCount;
        EXPECT_EQ(seenByObservers.size(), expectedCount);
        EXPECT_EQ(seenByObservers.last(), store.value);
        EXPECT_EQ(UserDefaults::standard().integer(viewTypeKey), store.value);
        EXPECT_EQ(changes.count, expectedCount);
    }
    // Removed before the later store, so the observer and the model it captures are not touched
    // again.
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // The stored value is what the next launch starts with.
    model.setSelectedViewType(1);
    // A second model built on the same suite starts with what the first one stored.
    EXPECT_EQ(ToolbarModel().selectedViewType(), 1);
}

TEST(ToolbarModel, HidingAndShowingTheItemsActOnlyOnTheOtherStateAndLeaveTheRestAlone)
{
    dt::test::useFreshStandardDefaults();
    ToolbarModel model;
    // Set before counting, so the no-op show below can be seen to leave it true.
    model.isDownloadProgressVisisble = true;
    // A mix of disabled values, to check at the end that neither transition resets any of them.
    model.isSortingButtonDisabled = model.isMoreButtonDisabled = model.isSearchFieldDisabled = true;
    model.isBackButtonDisabled = false;
    ChangeCount changes(&model);

    // Items start shown, so this call switches nothing and announces nothing.
    model.showToolbarItems();  // already shown
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(model.isDownloadProgressVisisble);

    model.hideToolbarItems();
    EXPECT_FALSE(model.areToolbarItemVisible);
    // All nine flags are cleared, the progress flag that was true included.
    EXPECT_EQ(visibilityFlags(model), std::vector<bool>(9, false));
    EXPECT_EQ(changes.count, 1);

    // Hiding again is no switch, so the count stays at one.
    model.hideToolbarItems();
    EXPECT_EQ(changes.count, 1);

    model.showToolbarItems();
    EXPECT_TRUE(model.areToolbarItemVisible);
    std::vector<bool> shown(9, true);
    shown[8] = false;  // the transfer progress is not brought back
    EXPECT_EQ(visibilityFlags(model), shown);
    EXPECT_EQ(changes.count, 2);

    model.showToolbarItems();
    EXPECT_EQ(changes.count, 2);

    // Neither transition touches the disabled flags.
    EXPECT_TRUE(model.isSortingButtonDisabled);
    EXPECT_TRUE(model.isMoreButtonDisabled);
    EXPECT_TRUE(model.isSearchFieldDisabled);
    EXPECT_FALSE(model.isBackButtonDisabled);
    // Never set by the test: this is the model's starting value, left alone by both transitions.
    EXPECT_TRUE(model.isForwardButtonDisabled);
}

TEST(ToolbarModel, DownloadProgressSwitchesOnTheMainThreadOnlyWhenTheFlagDiffers)
{
    dt::test::useFreshStandardDefaults();
    ToolbarModel model;
    ChangeCount changes(&model);

    // Transfer tracking calls from its own threads; nothing happens before the main loop runs.
    std::thread([&] {
        model.showDownloadProgress();
        model.showDownloadProgress();
    }).join();
    // The thread is joined, so both shows have returned; the flag is still false because the
    // switch waits for the main loop.
    EXPECT_FALSE(model.isDownloadProgressVisisble);
    EXPECT_EQ(changes.count, 0);
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.isDownloadProgressVisisble; }));
    dt::test::spinFor(20);  // the second show announces nothing more
    // Two shows give a single announcement, because the second finds the flag already set.
    EXPECT_EQ(changes.count, 1);

    // Hides from the main thread are deferred as well, hence the wait below.
    model.hideDownloadProgress();
    model.hideDownloadProgress();
    ASSERT_TRUE(dt::test::waitUntil([&] { return !model.isDownloadProgressVisisble; }));
    dt::test::spinFor(20);
    EXPECT_EQ(changes.count, 2);

    // A hide with nothing shown announces nothing.
    model.hideDownloadProgress();
    dt::test::spinFor(20);
    EXPECT_EQ(changes.count, 2);
}

TEST(ToolbarModel, AQueuedProgressStepOfAModelThatIsGoneDoesNothing)
{
    // Without the sanitizer a touch of freed memory goes unnoticed, so the test would prove
    // nothing.
    if (!dt::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "only the address sanitizer sees a touch of the freed model";
    dt::test::useFreshStandardDefaults();
    auto model = std::make_unique<ToolbarModel>();
    // Queues a progress step and frees the model before the loop runs it; the queued step then
    // runs against a model that no longer exists.
    model->showDownloadProgress();
    model.reset();
    dt::test::spinFor(20);  // the sanitizer reports a touch of the freed model
}
