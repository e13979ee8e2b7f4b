// The panel's views driven as a user drives them: keys and clicks through xdotool on a
// desktop of their own.

#include "tests/menubar/quicksearch/QuickSearchDesktop.h"

#include "menubar/quicksearch/DTQuickSearchContentViewResultsView.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchViewAppIcon.h"
#include "menubar/quicksearch/QuickSearchResultsListModel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

namespace {

using namespace dt::test::quicksearch;
using dt::test::spinFor;
using dt::test::waitUntil;

// Fixture for the panel tests, built on a desktop fixture whose helpers it uses as they stand. The
// tests expect validated to hold the ids of opened results and terminations to count ended
// sessions.
class DTQuickSearchContentViewTest : public QuickSearchDesktopTest {
protected:
    QListView* list() { return content()->resultsView()->listView(); }

    // Builds ids "row 0" up to "row count-1". For example, 3 gives row 0, row 1 and row 2, and 0
    // gives an empty list.
    QStringList numbered(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids << QString("row %1").arg(i);
        return ids;
    }

    // --clearmodifiers lifts any modifier still held while the keystroke is sent, so a plain Down
    // is not read as alt+Down. A failed ASSERT_TRUE here returns from this helper only, and the
    // test goes on.
    void key(const QString& keys) { ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys})); }
};

// The first Escape only empties the field. The 100 ms spin gives a late close time to show before
// the panel is checked. The second Escape hides the panel, ends one session and opens nothing.
TEST_F(DTQuickSearchContentViewTest, EscapeClearsTheFieldThenClosesThePanel)
{
    showPanel();
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "abc"}));
    ASSERT_TRUE(waitUntil([&] { return field()->text() == "abc"; }));
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return field()->text().isEmpty(); }));
    spinFor(100);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(terminations, 0);
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(validated.isEmpty());
}

// The selection starts on the first row, so one Down moves it from a to b. Return then opens b
// alone and ends the session.
TEST_F(DTQuickSearchContentViewTest, ReturnOpensTheSelectedResultAndEndsTheSession)
{
    showPanel();
    searchAndAnswer("notes", {"a", "b", "c"});
    key("Down");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    EXPECT_EQ(validated, QStringList{"b"});
    EXPECT_EQ(terminations, 1);
}

// With no results, neither Return nor keypad Enter may open anything or close the panel. The 200
// ms spin lets a wrong reaction arrive before the checks.
TEST_F(DTQuickSearchContentViewTest, ReturnWithoutResultsKeepsThePanel)
{
    showPanel();
    key("Return");
    key("KP_Enter");
    spinFor(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(validated.isEmpty());
    EXPECT_EQ(terminations, 0);
}

// Traced from a: Down gives b, alt+Down jumps to the last row d, Up gives c, alt+Up jumps to the
// first row a, and keypad Down gives b. The model's and the list's selections must agree after
// each key, and the field text must stay untouched.
TEST_F(DTQuickSearchContentViewTest, TheArrowKeysMoveTheSelection)
{
    showPanel();
    searchAndAnswer("plan", {"a", "b", "c", "d"});
    struct Row {
        const char* keys;
        const char* expected;
    };
    const std::vector<Row> rows = {{"Down", "b"}, {"alt+Down", "d"}, {"Up", "c"}, {"alt+Up", "a"}, {"KP_Down", "b"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        key(row.keys);
        EXPECT_TRUE(waitUntil([&] { return model().selectedItem() == row.expected; }));
        EXPECT_EQ(list()->selectionModel()->selectedIndexes().value(0).data(QuickSearchResultsListModel::idRole),
                  row.expected);
    }
    EXPECT_EQ(field()->text(), "plan") << "an arrow key reached the field";
}

// Setting the text starts a search, which stays outstanding until done is called. The spinner must
// not resize the 28 by 28 icon or move the field. It stops as soon as done answers, with no wait
// in between.
TEST_F(DTQuickSearchContentViewTest, TheSpinnerTurnsOnlyWhileASearchIsOutstanding)
{
    showPanel();
    auto* spinner = content()->searchView()->appIcon();
    const QRect fieldBefore = field()->geometry();
    field()->setText("draft");
    ASSERT_TRUE(waitUntil([&] { return spinner->isSpinning(); }));
    EXPECT_EQ(field()->geometry(), fieldBefore);
    EXPECT_EQ(spinner->size(), QSize(28, 28));
    searches.back().done({}, QuickSearchErrorType::none);
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_EQ(field()->geometry(), fieldBefore);
}

// The third row's centre is mapped to screen coordinates and clicked. It must select "row 2" while
// the keys stay with the field, with nothing opened and the panel kept.
TEST_F(DTQuickSearchContentViewTest, ClickingARowSelectsItWithoutOpeningIt)
{
    showPanel();
    searchAndAnswer("photo", numbered(5));
    const QRect third = list()->visualRect(list()->model()->index(2, 0));
    const QPoint where = list()->viewport()->mapToGlobal(third.center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(where.x()), QString::number(where.y()), "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return model().selectedItem() == "row 2"; }));
    spinFor(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(field()->hasFocus()) << "the list took the keys from the field";
    EXPECT_TRUE(validated.isEmpty());
    EXPECT_EQ(terminations, 0);
}

// Rows are 40 px high. With a 300 px viewport, fullyShown is 7, and six Downs from index 0 reach
// index 6 with no scroll. The seventh Down reaches index 7, whose bottom lies at 320 px. The bar
// must move by exactly 8*40-300 = 20, which leaves the row's bottom at 299, the viewport's last
// pixel.
TEST_F(DTQuickSearchContentViewTest, DownScrollsJustEnoughToShowTheSelection)
{
    showPanel();
    searchAndAnswer("log", numbered(30));
    QScrollBar* bar = list()->verticalScrollBar();
    const int viewport = list()->viewport()->height();
    const int fullyShown = viewport / 40;
    for (int i = 0; i < fullyShown - 1; ++i)
        key("Down");
    ASSERT_TRUE(waitUntil([&] { return model().indexOfSelectedItem() == fullyShown - 1; }));
    EXPECT_EQ(bar->value(), 0) << "scrolled while the selection was in view";
    key("Down");
    ASSERT_TRUE(waitUntil([&] { return model().indexOfSelectedItem() == fullyShown; }));
    const QRect selected = list()->visualRect(list()->model()->index(fullyShown, 0));
    EXPECT_EQ(selected.bottom(), viewport - 1) << "not scrolled just enough";
    EXPECT_EQ(bar->value(), (fullyShown + 1) * 40 - viewport);
}

// Cut empties the field without closing the panel. The pasted text's CR LF pair, its tab and its
// lone LF each become one space. The search term follows the cleaned text, and copying it back
// gives the same single line.
TEST_F(DTQuickSearchContentViewTest, TheEditingKeysWorkOnTheFieldAndPastesArriveAsOneLine)
{
    showPanel();
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "old draft"}));
    ASSERT_TRUE(waitUntil([&] { return field()->text() == "old draft"; }));
    key("ctrl+a");
    ASSERT_TRUE(waitUntil([&] { return field()->selectedText() == "old draft"; }));
    key("ctrl+x");
    ASSERT_TRUE(waitUntil([&] { return field()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "old draft");
    EXPECT_TRUE(window()->isVisible());

    QGuiApplication::clipboard()->setText("two\r\nlines\tand\na tab");
    key("ctrl+v");
    ASSERT_TRUE(waitUntil([&] { return !field()->text().isEmpty(); }));
    EXPECT_EQ(field()->text(), "two lines and a tab");
    EXPECT_EQ(model().searchTerm(), "two lines and a tab");
    key("ctrl+a");
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == "two lines and a tab"; }));
}

// A right-click opens the field's context menu as the active popup, and the panel must survive it.
// Escape then closes only that menu, leaving the field's text and the session as they were.
TEST_F(DTQuickSearchContentViewTest, TheFieldsOwnMenuKeepsThePanelOpen)
{
    showPanel();
    field()->setText("menu");
    const QPoint where = field()->mapToGlobal(field()->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(where.x()), QString::number(where.y()), "click", "3"}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
    spinFor(200);
    EXPECT_TRUE(window()->isVisible()) << "the panel went away under its own menu";
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    spinFor(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(field()->text(), "menu") << "the menu's Escape reached the field";
    EXPECT_EQ(terminations, 0);
}

// Titles with markup, line breaks, direction marks and a thousand characters must each draw as one
// row, 40 px high and exactly as wide as the viewport. The accessible name of each row must match
// the raw title unchanged.
TEST_F(DTQuickSearchContentViewTest, DriveNamesStayOnePlainRowHigh)
{
    const std::vector<std::pair<const char*, QString>> titles = {
        {"markup", "<b>bold</b> &amp; <i>not</i>"},
        {"line breaks", "first\nsecond\r\nthird\u2028fourth"},
        {"right-to-left marks", "\u202Ereport\u200F.pdf"},
        {"a thousand characters", QString(1000, u'W')},
    };
    showPanel();
    QList<QuickSearchItem> items;
    for (const auto& [name, title] : titles)
        items.append({name, title, {}, {}});
    field()->setText("names");
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
    searches[0].done(items, QuickSearchErrorType::none);
    for (int row = 0; row < items.size(); ++row) {
        SCOPED_TRACE(items[row].id.toStdString());
        const QModelIndex index = list()->model()->index(row, 0);
        EXPECT_EQ(list()->visualRect(index).height(), 40);
        EXPECT_EQ(list()->visualRect(index).width(), list()->viewport()->width()) << "the title widened the row";
        // A screen reader hears the name as Drive has it.
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(list())->child(row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text(QAccessible::Name), items[row].title);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field())->text(QAccessible::Name), "Google Drive Search");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(content()->searchView())->text(QAccessible::Name),
              "Search Container");
}

}  // namespace
