// The popover's views on the real menu-bar models against the fake Drive, in a real window:
// the categories and what each shows, the search field, rows, the account bar, the
// no-account page, the banners and the room a detached popover adds.

#include "tests/menubar/ui/PopoverFixture.h"
#include "tests/support/NextTurn.h"

#include "menubar/MenuBarStrings.h"
#include "menubar/ui/ContentViewErrorView.h"
#include "menubar/ui/ContentViewNoUser.h"
#include "menubar/ui/KQAddNewAccountStyle.h"
#include "menubar/ui/MenuBarPopoverAttached.h"
#include "menubar/ui/MiniTovraGotoTovra.h"
#include "menubar/ui/MiniTovraRowView.h"
#include "menubar/ui/MiniTovraSearchView.h"
#include "menubar/ui/MiniTovraSelectedListView.h"
#include "menubar/ui/MiniTovraSelectedNoDataView.h"
#include "menubar/ui/MiniTovraSelectedUpdatingView.h"
#include "menubar/ui/MiniTovraSelectorRecentStarred.h"
#include "menubar/ui/MiniTovraSelectorRecentStarredButton.h"
#include "menubar/ui/MiniTovraUserPickerReloadButton.h"
#include "menubar/ui/MiniTovraUserPickerView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTest>
#include <QToolButton>

#include <optional>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;
using namespace menubar;

namespace {

// Gives the names of the row widgets the list actually built, in their on-screen order, so each
// test can compare them with the model's rows from namesOf.
QStringList shownNames(const MiniTovraSelectedListView* list)
{
    QStringList names;
    for (const MiniTovraRowView* row : list->rows())
        names << row->item().filenameNoExt;
    return names;
}

// Gives the same names taken from model rows, so a comparison with shownNames checks that the
// widgets follow the model's data and order.
QStringList namesOf(const QList<KQProviderItem>& rows)
{
    QStringList names;
    for (const KQProviderItem& row : rows)
        names << row.filenameNoExt;
    return names;
}

// The body widget tells which page the list shows; qobject_cast yields null for any other kind of
// body, so this is true only for the updating page.
bool showsUpdating(const MiniTovraSelectedListView* list)
{
    return qobject_cast<MiniTovraSelectedUpdatingView*>(list->body()) != nullptr;
}

// True only while the body is the No Items page; like showsUpdating, it tells the pages apart by
// the body's type.
bool showsNoItems(const MiniTovraSelectedListView* list)
{
    return qobject_cast<MiniTovraSelectedNoDataView*>(list->body()) != nullptr;
}

// Each test starts with its account seeded but no models: a test adds its files first and then
// calls makeModels, so the models are built over what the fake Drive already holds.
class ContentViewTest : public dt::test::menubar::PopoverTest {
protected:
    void SetUp() override
    {
        PopoverTest::SetUp();
        email = uniqueEmail("popover");
        seedAccount(email);
    }

    // Twelve recent files (newest "recent 00"), one starred, no shared.
    void addTwelveAndAStar()
    {
        // Two-digit padding keeps the names in the same order as text as by number, e.g. i = 3
        // gives "recent 03", which sorts before "recent 10".
        for (int i = 0; i < 12; ++i)
            addFile(email, QString("recent %1").arg(i, 2, 10, QLatin1Char('0')), 10 + i);
        addFile(email, "starred one", 200, QJsonObject{{"starred", true}});
    }

    // The root view of the models, shown and laid out.
    std::unique_ptr<ContentView> showView()
    {
        // The view is shown and waited on until exposed, so sizes, positions and mouse clicks in
        // the tests act on a laid-out window.
        auto view = std::make_unique<ContentView>(model.get(), &attached);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Indexes the selector's buttons as the tests use them: 0 Recent, 1 Starred, 2 Shared and 3
    // the search page.
    void choose(ContentView* view, int category)
    {
        QTest::mouseClick(view->selector()->buttons().at(category), Qt::LeftButton);
    }

    // Lets the layouts place what was just added.
    static void settle() { EXPECT_TRUE(nextTurn()); }

    QString email;
    // The attached/detached state handed to every view; DetachedTheContentMovesTenPointsDown flips
    // it to move the content.
    MenuBarPopoverAttached attached;
};

TEST_F(ContentViewTest, EachCategoryShowsItsHeldStateAtOnceWithoutAsking)
{
    addTwelveAndAStar();
    makeModels();
    auto view = showView();
    MiniTovraSelectedListView* list = view->list();
    ASSERT_TRUE(list);
    ASSERT_FALSE(model->dataRecent().isEmpty());

    // From here on, any request the server logs would come from switching categories, which the
    // test says must not happen.
    server.clearRequestLog();
    // Recent: the model's rows in its order, newest first.
    EXPECT_EQ(shownNames(list), namesOf(model->dataRecent().mid(0, 10)));
    EXPECT_EQ(shownNames(list).first(), "recent 00");

    // Each row names a category, the names it must show and whether it shows the No Items page;
    // the rows run in order, so the last one returns to Recent.
    const struct {
        const char* name;
        int category;
        QStringList rows;
        bool noItems;
    } table[] = {
        {"starred shows its one file", 1, {"starred one"}, false},
        {"shared, empty and loaded, shows No Items", 2, {}, true},
        {"recent again shows its rows", 0, namesOf(model->dataRecent().mid(0, 10)), false},
    };
    for (const auto& row : table) {
        choose(view.get(), row.category);
        EXPECT_EQ(view->selection(), row.category) << row.name;
        EXPECT_EQ(shownNames(list), row.rows) << row.name;
        EXPECT_EQ(showsNoItems(list), row.noItems) << row.name;
        EXPECT_FALSE(showsUpdating(list)) << row.name;
    }
    // The category already chosen again: the same widgets stay.
    QWidget* body = list->body();
    choose(view.get(), 0);
    EXPECT_EQ(list->body(), body);
    // Gives any late request time to reach the fake server before the log is read.
    spinFor(200);
    EXPECT_TRUE(server.requestLog().isEmpty()) << "switching categories asks Drive nothing";
}

TEST_F(ContentViewTest, TwelveResultsShowTheFirstTenInOrder)
{
    for (int i = 0; i < 12; ++i)
        addFile(email, QString("alpha %1").arg(i, 2, 10, QLatin1Char('0')), 10 + i);
    makeModels();
    // A short delay before the search goes to Drive keeps the test quick.
    model->searchTimerToWaitBeforeCloudUpdate = 0.05;
    auto view = showView();
    choose(view.get(), 3);
    QTest::keyClicks(view->list()->searchView()->field(), "alpha");
    // Both conditions are needed: the count can reach twelve before the updating flag falls.
    ASSERT_TRUE(waitUntil([&] { return model->dataSearched().size() == 12 && !model->searchIsUpdating(); }));
    settle();
    // The list holds all twelve results while showing only ten rows; Z to A they run from "alpha
    // 11" down to "alpha 02", leaving "alpha 01" and "alpha 00" unshown.
    EXPECT_EQ(view->list()->data().size(), 12);
    EXPECT_EQ(shownNames(view->list()), namesOf(model->dataSearched().mid(0, 10)));
    EXPECT_EQ(shownNames(view->list()).first(), "alpha 11") << "Z to A";
    EXPECT_EQ(shownNames(view->list()).last(), "alpha 02");
}

TEST_F(ContentViewTest, ACategoryWhoseFlagIsSetShowsUpdatingEvenWithItems)
{
    addTwelveAndAStar();
    makeModels();
    auto view = showView();
    MiniTovraSelectedListView* list = view->list();
    ASSERT_FALSE(list->rows().isEmpty());

    // The model raises the flag before it empties the list: at that moment the list holds
    // items and a set flag.
    struct Seen {
        bool updating;
        qsizetype items;
    };
    // Empty until the first signal that carries a raised flag; later signals are ignored, so it
    // records only that first moment.
    std::optional<Seen> seen;
    QObject::connect(model.get(), &ContentViewModel::recentIsUpdatingChanged, list, [&] {
        if (model->recentIsUpdating() && !seen)
            seen = Seen{showsUpdating(list), list->data().size()};
    });
    // Reload raises the flag inside the click itself, since seen is checked straight after without
    // waiting.
    QTest::mouseClick(view->picker()->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->updating);
    EXPECT_GT(seen->items, 0);
    ASSERT_TRUE(waitUntil([&] { return !model->recentIsUpdating(); }));
    EXPECT_FALSE(showsUpdating(list));
    EXPECT_EQ(shownNames(list), namesOf(model->dataRecent().mid(0, 10)));
}

TEST_F(ContentViewTest, SearchShowsTheFieldAndKeepsEarlierResultsUntilTheDelayEnds)
{
    addFile(email, "alpha report", 30);
    addFile(email, "alpha plan", 40);
    makeModels();
    model->searchTimerToWaitBeforeCloudUpdate = 0.2;
    auto view = showView();
    MiniTovraSelectedListView* list = view->list();

    // The search field exists only on the search page.
    EXPECT_FALSE(list->searchView());
    choose(view.get(), 3);
    ASSERT_TRUE(list->searchView());
    EXPECT_TRUE(showsNoItems(list));
    settle();
    // Compared after the layout has run, the field's bottom edge must lie above the body's top
    // edge.
    EXPECT_LT(list->searchView()->geometry().bottom(), list->body()->geometry().top()) << "the field is above";

    list->searchView()->field()->setFocus();
    QTest::keyClicks(list->searchView()->field(), "alpha");
    // Each keystroke hands the term to the model at once; only the call to Drive waits for the
    // delay.
    EXPECT_EQ(model->searchTermMenubar, "alpha");
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 2; }));
    EXPECT_EQ(shownNames(list), QStringList({"alpha report", "alpha plan"}));
    // Keystrokes come faster than the 0.2 delay, so "a", "al" and the other partial terms never
    // reach Drive; only the full term does.
    EXPECT_EQ(searchedTerms(), QStringList{"alpha"});

    // Away and back: a new empty field over the earlier results, until the delay empties them.
    choose(view.get(), 0);
    EXPECT_FALSE(list->searchView());
    choose(view.get(), 3);
    ASSERT_TRUE(list->searchView());
    // Leaving the page dropped the old field, so the new one starts empty and the model's term is
    // reset.
    EXPECT_TRUE(list->searchView()->field()->text().isEmpty());
    EXPECT_EQ(model->searchTermMenubar, "");
    // The earlier two results stay on screen until the delay runs out and empties them.
    EXPECT_EQ(list->rows().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return showsNoItems(list); }));
    EXPECT_EQ(searchedTerms(), QStringList{"alpha"}) << "an empty term is never searched";
}

TEST_F(ContentViewTest, TheClearButtonShowsWhilePressedOrHoldingText)
{
    makeModels();
    auto view = showView();
    choose(view.get(), 3);
    MiniTovraSearchView* search = view->list()->searchView();
    ASSERT_TRUE(search);
    QLineEdit* field = search->field();
    QToolButton* clear = search->clearButton();

    // The button shows after a mouse press in the field or while the field holds text, and
    // keyboard focus alone does not show it.
    EXPECT_FALSE(clear->isVisible()) << "at first";
    field->setFocus();
    EXPECT_FALSE(clear->isVisible()) << "keyboard focus alone";
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(clear->isVisible()) << "a press in the empty field";
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(clear->isVisible()) << "after clearing";
    QTest::keyClicks(field, "ab");
    EXPECT_TRUE(clear->isVisible()) << "text typed without a press";
    EXPECT_EQ(model->searchTermMenubar, "ab");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(model->searchTermMenubar, "") << "clearing hands the empty term on";
    // Clearing restarts the delay, so the empty term, too, replaces the results only when the
    // timer ends.
    EXPECT_TRUE(model->isSearchTimerActive());
}

TEST_F(ContentViewTest, TheFieldsEditingKeysWorkAndPastedTextStaysOneLine)
{
    makeModels();
    auto view = showView();
    choose(view.get(), 3);
    QLineEdit* field = view->list()->searchView()->field();
    // The window is activated so the shortcuts reach the focused field.
    view->activateWindow();
    field->setFocus();
    QTest::keyClicks(field, "budget");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "budget");
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "budget");
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(model->searchTermMenubar, "");

    // Each line break becomes a space: "\n" gives one and "\r\n" gives two, so
    // "two\nlines\r\nhere" turns into "two lines  here".
    QGuiApplication::clipboard()->setText("two\nlines\r\nhere");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "two lines  here");
    EXPECT_EQ(model->searchTermMenubar, "two lines  here");
}

TEST_F(ContentViewTest, LongNamesAndEmailsAreElidedWithinTheColumn)
{
    // Two hundred characters is much wider than the column, so the name has to be cut.
    const QString longName = QString("n").repeated(200);
    addFile(email, longName, 5);
    const QString other = QString("x").repeated(200) + "@example.com";
    seedAccount(other);
    makeModels();
    auto view = showView();
    // The view is switched to the other account and back; the test then waits for the first
    // account's row before measuring.
    model->setSelectedUser(model->users().constLast());
    model->setSelectedUser(model->users().constFirst());
    ASSERT_TRUE(waitUntil([&] { return !view->list()->rows().isEmpty(); }));
    settle();

    EXPECT_EQ(view->width(), ContentView::contentWidth + 2 * ContentView::margin);
    EXPECT_EQ(view->column()->width(), ContentView::contentWidth);
    const MiniTovraRowView* row = view->list()->rows().constFirst();
    EXPECT_EQ(row->width(), ContentView::contentWidth);
    // U+2026 is the ellipsis character that elision puts at the end.
    EXPECT_TRUE(row->shownName().endsWith(QChar(0x2026))) << row->shownName().toStdString();
    // The cut text fits its rectangle, and the rectangle ends before the actions slot at the row's
    // right edge.
    EXPECT_LE(row->fontMetrics().horizontalAdvance(row->shownName()), row->nameRect().width());
    EXPECT_LE(row->nameRect().right(), row->width() - MiniTovraRowView::actionsSlot);

    // The long e-mail selected: the bar keeps its width and shows it elided.
    model->setSelectedUser(model->users().constLast());
    settle();
    EXPECT_EQ(view->picker()->label(), other);
    EXPECT_LT(view->picker()->picker()->text().size(), other.size());
    EXPECT_LE(view->picker()->width(), ContentView::contentWidth);
    EXPECT_EQ(view->width(), ContentView::contentWidth + 2 * ContentView::margin);
}

TEST_F(ContentViewTest, ARowOpensItsItemExceptInTheActionsSlot)
{
    addFile(email, "report", 5);
    makeModels();
    auto view = showView();
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    settle();
    MiniTovraRowView* row = view->list()->rows().constFirst();
    int clicks = 0;
    QObject::connect(row, &QAbstractButton::clicked, row, [&] { ++clicks; });
    // A point 10 pixels from the right edge is inside the actions slot and one 40 pixels in is
    // outside it, so only the second click counts.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, row->height() / 2));
    EXPECT_EQ(clicks, 0) << "the actions slot";
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, row->height() / 2));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ContentViewTest, PressedRowsTintByTheAppearance)
{
    addFile(email, "report", 5);
    makeModels();
    auto view = showView();
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    MiniTovraRowView* row = view->list()->rows().constFirst();

    // The application palette is global, so the original is kept and put back at the end for the
    // tests that follow.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    const struct {
        const char* name;
        QPalette palette;
        bool down;
        qreal opacity;
    } table[] = {
        {"light", original, false, 0.3},
        {"light pressed", original, true, 0.2},
        {"dark", dark, false, 0.08},
        {"dark pressed", dark, true, 0.05},
    };
    for (const auto& c : table) {
        QApplication::setPalette(c.palette);
        row->setDown(c.down);
        // The alpha is masked off, so only the colour is compared: the tint is white in every case
        // and only its opacity changes.
        EXPECT_EQ(row->tint().rgb() & 0xffffff, 0xffffffu) << c.name;
        EXPECT_NEAR(row->tint().alphaF(), c.opacity, 0.005) << c.name;
    }
    row->setDown(false);
    QApplication::setPalette(original);
}

TEST_F(ContentViewTest, ThePickerListsTheAccountsInOrderAndChoosesOne)
{
    // The ampersand checks that the account name is not read as a menu shortcut marker.
    const QString second = uniqueEmail("second&co");
    seedAccount(second);
    addFile(second, "second's file", 5);
    makeModels();
    auto view = showView();
    QStringList entries;
    for (QAction* action : view->picker()->menu()->actions())
        entries << action->text().replace("&&", "&");
    QStringList emails;
    for (const User& user : model->users())
        emails << user.email;
    EXPECT_EQ(emails, QStringList({email, second}));
    EXPECT_EQ(entries, emails);
    EXPECT_EQ(view->picker()->label(), email);

    view->picker()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(model->selectedUser()->email, second);
    EXPECT_EQ(view->picker()->label(), second);
    settle();
    // The button's text carries the doubled form, which shows a single ampersand on screen.
    EXPECT_TRUE(view->picker()->picker()->text().startsWith("second&&co")) << "an ampersand shows as it is";
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    EXPECT_EQ(shownNames(view->list()), QStringList{"second's file"});
}

TEST_F(ContentViewTest, WithoutAccountsTheNoAccountPageAsksTheMainApplication)
{
    // A model without a general model has no accounts.
    ContentViewModel empty(nullptr);
    ContentView view(&empty, &attached);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.noUserPage());
    EXPECT_FALSE(view.picker());
    EXPECT_EQ(view.noUserPage()->height(), ContentViewNoUser::pageHeight);

    KQAddNewAccountStyle* add = view.noUserPage()->addAccountButton();
    const QColor accent = add->fillColour();
    // Pressing is simulated with setDown, and the button is released again before it is clicked.
    add->setDown(true);
    EXPECT_LT(add->fillColour().lightness(), accent.lightness()) << "darker while pressed";
    add->setDown(false);

    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(view.footer(), Qt::LeftButton);
    // Both clicks hand URLs to the main application, in click order: first adding an account, then
    // opening it.
    EXPECT_EQ(opened, QList<QUrl>({QUrl("com.quandelmorrix.gtovra:action?newaccount"),
                                   QUrl("com.quandelmorrix.gtovra:action?open")}));
}

TEST_F(ContentViewTest, OfflineTheRedBannerCoversAndBlocksTheContent)
{
    addFile(email, "report", 5);
    makeModels();
    auto view = showView();
    ContentViewErrorView* errors = view->errorView();
    EXPECT_FALSE(errors->offlineBanner()->isVisible());
    EXPECT_FALSE(errors->isBlocking());

    setOnline(false);
    ASSERT_TRUE(waitUntil([&] { return errors->isBlocking(); }));
    // The banner moves into place; the wait ends once its top meets the column's top.
    ASSERT_TRUE(waitUntil([&] { return errors->offlineBanner()->pos().y() == view->column()->y(); }));
    EXPECT_TRUE(errors->offlineBanner()->isVisible());
    // A click on the Starred category lands on the wall.
    const QPoint starred = view->selector()->buttons().at(1)->mapTo(view.get(), QPoint(10, 10));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, starred);
    QWidget* hit = view->childAt(starred);
    EXPECT_TRUE(hit == errors || errors->isAncestorOf(hit));
    EXPECT_EQ(view->selection(), 0);
    // The footer stays reachable.
    const QPoint footer = view->footer()->mapTo(view.get(), QPoint(10, view->footer()->height() / 2));
    // The footer lies outside the blocking area, so the widget under its middle is still the
    // footer.
    EXPECT_EQ(view->childAt(footer), view->footer());

    setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return !errors->isBlocking(); }));
}

TEST_F(ContentViewTest, DetachedTheContentMovesTenPointsDown)
{
    makeModels();
    auto view = showView();
    const int top = view->column()->y();
    // Attached, the column starts at the plain margin.
    EXPECT_EQ(top, ContentView::margin);
    EXPECT_FALSE(view->closeButton()->isVisible());
    attached.setIsDetached(true);
    // The move runs as an animation with OutCubic easing, so the test waits for the end position.
    EXPECT_EQ(view->insetAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
    // Detaching moves the column down by detachedRoom and shows the close button; attaching again
    // undoes both.
    ASSERT_TRUE(waitUntil([&] { return view->column()->y() == top + ContentView::detachedRoom; }));
    EXPECT_TRUE(view->closeButton()->isVisible());
    attached.setIsDetached(false);
    ASSERT_TRUE(waitUntil([&] { return view->column()->y() == top; }));
    EXPECT_FALSE(view->closeButton()->isVisible());
}

}  // namespace
