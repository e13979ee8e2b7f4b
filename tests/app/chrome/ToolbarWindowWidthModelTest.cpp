/*
 * Checks how the width model folds toolbar buttons into the chevron, with the key window's width
 * supplied by a lambda in place of a real window. folds() turns the eight buttons and the chevron
 * into one string, so each expected layout is a single text. The table rows set the search field
 * state and the width, call updateButtonVisibility once, and compare the folded set and the two
 * large flags. Further tests cover the state before any width arrives, and the immediate refold
 * with delayed announcements when the search field opens.
 */
#include "app/chrome/ToolbarWindowWidthModel.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using dt::test::ChangeCount;

namespace {

// Folded buttons as letters, in fold order: view style, sort, more, info, sidebar,
// account (signout), navigation, search; then "+" when the chevron shows.
std::string folds(const ToolbarWindowWidthModel& model)
{
    std::string result;
    // The fixed order makes every folded set a prefix of vsmibanf; a letter is added when that
    // button's isVisible() is true, which the tables read as folded.
    const std::pair<char, ButtonVisibiliy*> buttons[] = {
        {'v', model.viewOptionButton},      {'s', model.sortOptionButton},    {'m', model.moreOptionButton},
        {'i', model.infoOptionButton},      {'b', model.sidebarOptionButton}, {'a', model.signoutOptionButton},
        {'n', model.navigationOptionButton}, {'f', model.searchOptionButton},
    };
    for (const auto& [letter, button] : buttons)
        if (button->isVisible()) result += letter;
    if (model.chevronButton->isVisible()) result += '+';
    return result;
}

}  // namespace

TEST(ToolbarWindowWidthModel, ButtonsFoldByWidthSidebarAndOpenSearchField)
{
    // keyWindow is what the lambda reports as the window width. A key window within a few points
    // of width, such as 875 against 870, counts as the sidebar collapsed. With the search field
    // open, 760 folds five buttons where a closed field folds none.
    const struct {
        const char* name;
        double width;
        double keyWindow;
        bool searchOpen;
        std::string folded;
        bool searchFieldIsLarge;
        bool viewStyleIsLarge;
    } rows[] = {
        {"the view style folds at exactly its point", 750, 1000, false, "v+", false, false},
        {"one point more folds nothing", 751, 1000, false, "", false, false},
        {"760 with the search field closed folds nothing", 760, 1000, false, "", false, false},
        {"760 with the search field open folds five", 760, 1000, true, "vsmib+", false, false},
        {"the view switch is large past 800", 801, 1100, false, "", false, true},
        {"an open search field keeps the view switch compact up to 1030", 1030, 1300, true, "", true, false},
        {"and makes it large past 1030", 1031, 1300, true, "", true, true},
        {"the search field is large past 1000 beside the sidebar", 1001, 1300, false, "", true, true},
        {"with the sidebar collapsed it needs more than 1170", 1001, 1001, false, "", false, true},
        {"with the sidebar collapsed 1171 is large", 1171, 1175, false, "", true, true},
        {"the sidebar collapsed moves fold points by 170", 870, 875, false, "vs+", false, false},
        {"only the search stays at 401 beside the sidebar", 401, 1000, false, "vsmiban+", false, false},
        {"everything folds at 400", 400, 1000, false, "vsmibanf+", false, false},
        {"no key window with a real width counts as beside the sidebar", 751, 0, false, "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ToolbarWindowWidthModel model;
        const double keyWindow = row.keyWindow;
        // Each row gets a fresh model and a fixed key-window width; the last row uses 0 for the
        // case with no key window.
        model.keyWindowWidth = [keyWindow] { return keyWindow; };
        // The search state is set before the width, so the single updateButtonVisibility call sees
        // both.
        model.setIsSearchFieldOpen(row.searchOpen);
        model.currentWindowWidth = row.width;
        model.updateButtonVisibility();
        EXPECT_EQ(folds(model), row.folded);
        EXPECT_EQ(model.searchFieldIsLarge(), row.searchFieldIsLarge);
        EXPECT_EQ(model.viewStyleOptionButtonIsLarge(), row.viewStyleIsLarge);
    }
}

TEST(ToolbarWindowWidthModel, BeforeTheFirstWidthEverythingCountsAsFoldedAndLarge)
{
    ToolbarWindowWidthModel model;
    EXPECT_EQ(model.currentWindowWidth, 0);
    EXPECT_FALSE(model.isSearchFieldOpen);
    // With width 0 all eight buttons and the chevron count as folded, yet both large flags read
    // true.
    EXPECT_EQ(folds(model), "vsmibanf+");
    EXPECT_TRUE(model.searchFieldIsLarge());
    EXPECT_TRUE(model.viewStyleOptionButtonIsLarge());
}

TEST(ToolbarWindowWidthModel, OpeningTheSearchFieldRefoldsAtOnceAndOnlyOnAChange)
{
    ToolbarWindowWidthModel model;
    // A key window far wider than 760 keeps the sidebar beside the page, so no collapsed shift
    // applies.
    model.keyWindowWidth = [] { return 1200.0; };
    model.currentWindowWidth = 760;
    model.updateButtonVisibility();
    ASSERT_EQ(folds(model), "");
    dt::test::spinFor(20);  // let the first layout's announcements pass
    // The counters start only after the first layout's announcements have passed, so they count
    // only what follows.
    ChangeCount changes(&model);
    ChangeCount sortChanges(model.sortOptionButton);
    ChangeCount navigationChanges(model.navigationOptionButton);

    model.setIsSearchFieldOpen(true);
    EXPECT_EQ(folds(model), "vsmib+");  // synchronously
    EXPECT_EQ(changes.count, 0);        // announced one turn later
    // Waits for one announcement each from the model and from the sort button, which folded.
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == 1 && sortChanges.count == 1; }));

    // Same value: no recompute, although the width moved meanwhile.
    model.currentWindowWidth = 2000;
    model.setIsSearchFieldOpen(true);
    EXPECT_EQ(folds(model), "vsmib+");

    // A recompute that changes nothing announces nothing; an untouched button never announces.
    model.currentWindowWidth = 760;
    model.updateButtonVisibility();
    dt::test::spinFor(30);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(sortChanges.count, 1);
    // At 760 the navigation button folds neither with the field open nor closed, so it has nothing
    // to announce.
    EXPECT_EQ(navigationChanges.count, 0);

    // Closing refolds back to nothing folded, and each counter then receives its second
    // announcement.
    model.setIsSearchFieldOpen(false);
    EXPECT_EQ(folds(model), "");
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == 2 && sortChanges.count == 2; }));
}
