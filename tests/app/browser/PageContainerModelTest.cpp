/*
 * Tests how PageContainerModel decides whether the detail panel is shown, and how it passes widths
 * to its toolbar width model. The first test is table-driven: each row starts from fresh defaults
 * and an optional stored value, replays width and request steps in order, then checks the
 * visibility and what was written under the stored key. The second test checks that the sub-models
 * exist from the start, keep their identity and receive the width. The third checks timing: the
 * value is stored at once, the change is announced a turn later, and width changes alone announce
 * nothing.
 */
#include "app/browser/PageContainerModel.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ErrorPageModel.h"
#include "platform/UserDefaults.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

using dt::test::ChangeCount;
using platform::UserDefaults;

namespace {

// The key under which visibility is kept across launches; rows seed it before creating the model
// and read it back afterwards.
const QString detailKey = QString::fromLatin1(AppStrings::kDetailPanelVisibleStateKey);

// A layout step: its points go to setCurrentWindowWidth.
struct Width {
    double points;
};
// A user step asking to show or hide the panel, sent through setIsDetailPanelVisible.
struct Request {
    bool visible;
};
using Step = std::variant<Width, Request>;

}  // namespace

TEST(PageContainerModel, TheInspectorFollowsRequestsAndTheWidthAndIsKeptAcrossLaunches)
{
    // Every test here installs the manual network before it builds a model.
    installManualNetwork();
    // The 500-point threshold can be read off the rows: 500 grants or keeps the panel, and 499.5
    // or 499 hides it. A hide caused by shrinking is stored as false, so widening again does not
    // restore the panel. Requests made before any layout are refused while the width is still 0,
    // but creation at width 0 does not hide a stored true.
    const struct {
        const char* name;
        std::optional<bool> stored;
        std::vector<Step> steps;
        bool visible;
        // An empty storedAfter means the key must still be absent afterwards.
        std::optional<bool> storedAfter;  // none: nothing written
    } rows[] = {
        {"a first launch starts hidden", std::nullopt, {}, false, std::nullopt},
        {"a stored true survives creation at width 0", true, {}, true, true},
        {"a stored true shows at the first layout of 500", true, {Width{500}}, true, true},
        {"a first layout of 499.5 hides it and stores false", true, {Width{499.5}}, false, false},
        {"a request before the first layout is refused", false, {Request{true}}, false, false},
        {"a request in a narrow area is refused", std::nullopt, {Width{499}, Request{true}}, false, false},
        {"a request at 500 is granted", std::nullopt, {Width{500}, Request{true}}, true, true},
        {"shrinking to 499 hides it", std::nullopt, {Width{800}, Request{true}, Width{499}}, false, false},
        {"widening again does not bring it back", std::nullopt,
         {Width{800}, Request{true}, Width{499}, Width{800}}, false, false},
        {"a hide by the user is stored", true, {Width{800}, Request{false}}, false, false},
        {"layouts at 500 or more leave it alone", true, {Width{900}, Width{500}, Width{1200}}, true, true},
    };
    // Each row gets its own defaults domain named "0", "1" and so on, so one row's writes never
    // reach the next.
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dt::test::useFreshStandardDefaults(QString::number(index++));
        // The value is written before the model exists, because the model reads it when it is
        // constructed. Row two, "a stored true survives creation", depends on this.
        if (row.stored) UserDefaults::standard().setBool(detailKey, *row.stored);

        PageContainerModel model;
        for (const Step& step : row.steps) {
            // Step has only two alternatives, so anything that is not a Width is taken as a
            // Request.
            if (const auto* width = std::get_if<Width>(&step))
                model.setCurrentWindowWidth(width->points);
            else
                model.setIsDetailPanelVisible(std::get<Request>(step).visible);
        }

        EXPECT_EQ(model.isDetailPanelVisible(), row.visible);
        // For example, a first launch with no steps must leave the key unwritten, while a refused
        // request over a stored false rewrites false.
        if (row.storedAfter) {
            ASSERT_TRUE(UserDefaults::standard().contains(detailKey));
            EXPECT_EQ(UserDefaults::standard().boolValue(detailKey), *row.storedAfter);
        } else {
            EXPECT_FALSE(UserDefaults::standard().contains(detailKey));
        }
    }
}

TEST(PageContainerModel, ItsModelsAreMadeOnceAndTheWidthReachesTheToolbar)
{
    installManualNetwork();
    dt::test::useFreshStandardDefaults();
    PageContainerModel model;
    // These pointers are kept so the test can check at the end that the accessors still return the
    // same objects.
    auto* pageModel = model.collectionViewPageModel();
    auto* widthModel = model.toolbarWindowWidthModel();
    ASSERT_NE(pageModel, nullptr);
    ASSERT_NE(widthModel, nullptr);
    ASSERT_NE(model.errorPageModel(), nullptr);
    ASSERT_NE(model.loadingPageModel(), nullptr);
    EXPECT_FALSE(model.loadingPageModel()->isLoading);
    // The width is 0 until the first layout reports one.
    EXPECT_EQ(model.currentWindowWidth(), 0);

    // A plain program has no key window, so 760 lies beside the sidebar: nothing folds.
    ChangeCount widthChanges(widthModel->viewOptionButton);
    // widthChanges counts changes on the view option button, and the wait below expects exactly
    // one.
    model.setCurrentWindowWidth(760);
    EXPECT_EQ(widthModel->currentWindowWidth, 760);
    EXPECT_FALSE(widthModel->viewOptionButton->isVisible());
    EXPECT_FALSE(widthModel->searchOptionButton->isVisible());
    EXPECT_TRUE(dt::test::waitUntil([&] { return widthChanges.count == 1; }));

    // At 700 the view and sort buttons appear while the more button stays hidden.
    model.setCurrentWindowWidth(700);
    EXPECT_TRUE(widthModel->viewOptionButton->isVisible());
    EXPECT_TRUE(widthModel->sortOptionButton->isVisible());
    EXPECT_FALSE(widthModel->moreOptionButton->isVisible());

    // Width changes never replace the sub-models.
    EXPECT_EQ(model.collectionViewPageModel(), pageModel);
    EXPECT_EQ(model.toolbarWindowWidthModel(), widthModel);
}

TEST(PageContainerModel, TheInspectorChangeIsAnnouncedOneTurnLaterAndStoredAtOnce)
{
    installManualNetwork();
    dt::test::useFreshStandardDefaults();
    PageContainerModel model;
    model.setCurrentWindowWidth(800);
    // changes counts the model's own change announcements, starting after the first layout at 800.
    ChangeCount changes(&model);

    // The new value is stored synchronously, but the announcement arrives only once the event loop
    // turns.
    model.setIsDetailPanelVisible(true);
    EXPECT_TRUE(UserDefaults::standard().boolValue(detailKey));
    EXPECT_EQ(changes.count, 0);
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == 1; }));

    // A refused request announces too: the views learn the inspector is (still) closed.
    model.setCurrentWindowWidth(400);
    // Dropping to 400 hides the panel and stores false; at least one more announcement is
    // expected.
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count >= 2; }));
    EXPECT_FALSE(UserDefaults::standard().boolValue(detailKey));

    // A width change alone announces nothing: it runs on every layout.
    const int settled = changes.count;
    model.setCurrentWindowWidth(900);
    model.setCurrentWindowWidth(950);
    // Spinning for 30 ms gives any deferred announcement time to arrive before the count is
    // compared.
    dt::test::spinFor(30);
    EXPECT_EQ(changes.count, settled);
}
