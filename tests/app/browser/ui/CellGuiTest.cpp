// The icon view's item in the real icon grid over the list's own row model: its frames,
// its name lines, its colours (and that painting follows them), the drag picture and the
// in-place rename editor driven by keys and focus. Renames land in the delegate's
// renameAction, which the icon view's coordinator sets to rename on Drive.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/EditableTextField.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/shared/AppStrings.h"
#include "platform/NotificationCenter.h"
#include "tests/app/browser/ui/FolderRowsFixture.h"
#include "tests/support/NextTurn.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

using ItemFields = dt::test::browser::RowFields;

// Every row is built by the shared fixture from the fields listed in braces.
KQProviderItem item(const ItemFields& fields)
{
    return dt::test::browser::fileRow(fields);
}

// This is the application font at the cell's name pixel size. Tests measure expected line heights
// and text widths with it.
QFont nameFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(Cell::namePixelSize);
    return font;
}

// Compares all four channels within a tolerance, because grabbed pixels can differ slightly from
// the computed colours.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// The expected selection background: the accent colour at 10% alpha.
QColor tintOf(const QColor& accent)
{
    QColor tint = accent;
    tint.setAlphaF(0.1);
    return tint;
}

// The icon grid on the list's row model with the delegate under test.
class CellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Trash picture asks the application model, which reads the settings: keep them here.
        ASSERT_TRUE(config.isValid());
        // Settings read during the test resolve under the temporary directory instead of the
        // user's configuration.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        view = std::make_unique<KQNSCollectionView>();
        // The model and the cell are both built with the view, and TearDown frees only the view.
        model = new KQTableViewDiffableDataSource(view.get());
        view->setModel(model);
        cell = new Cell(view.get());
        view->setCell(cell);
        // Each rename is recorded as an [identifier, new name] pair, so rows can compare the whole
        // list that was sent.
        cell->renameAction = [this](const QString& identifier, const QString& newName) {
            renames << QStringList{identifier, newName};
        };
    }

    // The view goes first, while the temporary configuration directory still exists.
    void TearDown() override { view.reset(); }

    // Applies the rows, sizes and shows the grid, and waits until its window is active, which the
    // key and focus tests need.
    void show(const QList<KQProviderItem>& rows)
    {
        model->apply(rows);
        view->resize(600, 400);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Looks rows up by identifier, because an apply can move them. Returns an invalid index when
    // the identifier is absent.
    QModelIndex indexOf(const QString& identifier) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->itemIdentifier == identifier)
                return model->index(row, 0);
        }
        return {};
    }

    // Builds the style option the delegate would receive. The selection state comes from the flag,
    // not from the view's selection model.
    QStyleOptionViewItem optionFor(const QModelIndex& index, bool selected) const
    {
        QStyleOptionViewItem option;
        option.initFrom(view.get());
        option.rect = view->visualRect(index);
        option.state |= QStyle::State_Enabled;
        if (selected)
            option.state |= QStyle::State_Selected;
        return option;
    }

    // As the user does: the item selected, then Return in the grid.
    EditableTextField* startEditing(const QModelIndex& index)
    {
        // Returns null when Return opened no editor. It waits up to 2000 ms for focus, but returns
        // the field even if focus never arrives.
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Return);
        auto* field = qobject_cast<EditableTextField*>(view->indexWidget(index));
        if (field)
            waitUntil([field] { return field->hasFocus(); }, 2000);
        return field;
    }

    QTemporaryDir config;
    std::unique_ptr<KQNSCollectionView> view;
    KQTableViewDiffableDataSource* model = nullptr;
    Cell* cell = nullptr;
    QList<QStringList> renames;
};

TEST_F(CellTest, LayoutFramesOfAHundredByHundredTwentyItem)
{
    // For example, a line height of 13.2 gives oneLine 14 and twoLines 27.
    const qreal line = QFontMetricsF(nameFont()).height();
    const int oneLine = int(std::ceil(line));
    const int twoLines = qMin(30, int(std::ceil(2 * line)));
    // If two lines reached 30, a wrapped name could not be told apart from a name cut at the
    // 30-pixel cap.
    ASSERT_LT(twoLines, 30) << "the font leaves no room to tell two lines from a cut name";
    const QString longName = QString(10000, QLatin1Char('w'));
    const QRect none;
    struct Row {
        const char* proves;
        ItemFields fields;
        int nameHeight;
        QRect starred, shared, shortcut;
    };
    // Badges are 20 by 16 at y 72. The first slot is at x 16 and the second at x 40, which is 16 +
    // 20 plus a 4-pixel gap. A shared-only item takes the first slot.
    const std::vector<Row> rows = {
        {"a short name is one line under the icon", {"Budget"}, oneLine, none, none, none},
        {"a longer name wraps onto two lines", {"Budget for the north"}, twoLines, none, none, none},
        {"a name of 10,000 characters is capped at 30", {longName}, 30, none, none, none},
        {"starred and shared: star first, shared beside it",
         {"Both", true, true}, oneLine, QRect(16, 72, 20, 16), QRect(40, 72, 20, 16), none},
        {"shared only takes the first place", {"Shared", false, true}, oneLine, none, QRect(16, 72, 20, 16), none},
        {"starred only", {"Starred", true, false}, oneLine, QRect(16, 72, 20, 16), none, none},
        {"a shortcut's badge sits near the top-left", {"Link", false, false, true}, oneLine, none, none,
         QRect(16, 4, 20, 16)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.proves);
        // Only the name height and the badges vary between rows. The selection, icon and progress
        // frames are fixed, with progress centred at x 30 to 70.
        const Cell::Layout l = Cell::layout(Cell::itemSize, item(row.fields));
        EXPECT_EQ(l.selection, QRect(0, 0, 100, 88));
        EXPECT_EQ(l.icon, QRect(0, 4, 100, 80));
        EXPECT_EQ(l.progress, QRect(30, 48, 40, 32));
        EXPECT_EQ(l.name, QRect(0, 90, 100, row.nameHeight));
        EXPECT_EQ(l.starredBadge, row.starred);
        EXPECT_EQ(l.sharedBadge, row.shared);
        EXPECT_EQ(l.shortcutBadge, row.shortcut);
    }

    // The view's grid cell is larger: the item sits centred at its top.
    EXPECT_EQ(Cell::itemRect(QRect(200, 300, 120, 140)), QRect(210, 300, 100, 120));
    // An exact 100 by 120 cell comes back unchanged. In the case above, 200 + (120 - 100) / 2
    // gives x 210.
    EXPECT_EQ(Cell::itemRect(QRect(5, 6, 100, 120)), QRect(5, 6, 100, 120));
}

TEST_F(CellTest, NamesArePlainTextOfAtMostTwoLines)
{
    const QFontMetricsF metrics(nameFont());
    const auto lines = [](const QString& name) { return Cell::nameLines(Cell::itemSize, item({name})); };

    // Markup stays as literal characters. Newlines, tabs and carriage returns each become one
    // space.
    EXPECT_EQ(lines("<b>x</b>"), QStringList{"<b>x</b>"});
    EXPECT_EQ(lines("first\nsecond"), QStringList{"first second"});
    EXPECT_EQ(lines("tab\there\r"), QStringList{"tab here "});

    // A wrapped line centres on its characters, not on the space it broke at.
    const QStringList two = lines("Budget for the north");
    // "Budget for the north" is expected to wrap into exactly two lines, with no trailing space
    // and no ellipsis.
    ASSERT_EQ(two.size(), 2);
    EXPECT_FALSE(two[0].endsWith(' '));
    EXPECT_FALSE(two[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(two.join(' '), "Budget for the north");

    // A single unbreakable word and a long run of words are both cut to two lines. The second line
    // ends with the ellipsis character, and each shown line has an advance of at most 90.5.
    for (const QString& name : {QString(10000, QLatin1Char('w')), QString("word ").repeated(2000)}) {
        const QStringList cut = lines(name);
        ASSERT_EQ(cut.size(), 2);
        EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
        for (const QString& shown : cut)
            EXPECT_LE(metrics.horizontalAdvance(shown), 90.5);
    }
}

TEST_F(CellTest, MarkupInANameIsPaintedAsItsCharacters)
{
    // Against a plain background, the ink of the name's line is as wide as the plain string.
    const KQProviderItem markup = item({"<b>x</b>"});
    show({markup});
    // White base and black text make dark pixels mean ink. Clearing the selection removes any
    // plate behind the name.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    view->setPalette(palette);
    view->clearSelection();
    const QRect area = Cell::itemRect(view->visualRect(indexOf(markup.itemIdentifier)));
    const QRect name = Cell::layout(area.size(), markup).name.translated(area.topLeft());
    const QImage image = view->viewport()->grab().toImage();
    // The ratio converts logical rectangles into device pixels in the grabbed image and back
    // again.
    const qreal ratio = image.devicePixelRatio();
    int left = INT_MAX, right = -1;
    for (int y = qRound(name.top() * ratio); y < qRound(name.bottom() * ratio); ++y) {
        for (int x = qRound(name.left() * ratio); x < qRound(name.right() * ratio); ++x) {
            // A grey level below 160 counts as ink, and the leftmost and rightmost ink columns are
            // tracked.
            if (qGray(image.pixel(x, y)) < 160) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    ASSERT_GE(right, 0) << "no name painted";
    const qreal inkWidth = (right - left + 1) / ratio;
    const qreal plainWidth = QFontMetricsF(nameFont()).horizontalAdvance("<b>x</b>");
    // Bold rendering of markup would change the width, so the ink must match the plain string to
    // within 4 logical pixels.
    EXPECT_NEAR(inkWidth, plainWidth, 4);
}

TEST_F(CellTest, ColoursFollowSelectionEditingDropTargetsAndHighlight)
{
    const KQProviderItem document = item({"Report"});
    const KQProviderItem folder = item({"Folder", false, false, false, false, true, "application/vnd.google-apps.folder"});
    show({KQProviderItem::trashItem(), KQProviderItem::sharedWithMeItem(), document, folder});
    // The QPointer becomes null when the editor is deleted; the row that presses Escape waits for
    // that.
    QPointer<EditableTextField> editing;
    const QColor text = view->palette().color(QPalette::Active, QPalette::Text);
    const QColor accent = view->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor tint = tintOf(accent);
    const QColor clear = Qt::transparent;
    const QString trash = KQProviderItem::trashItemIdentifier;
    const QString sharedWithMe = KQProviderItem::sharedWithMeItemIdentifier;
    auto& center = platform::NotificationCenter::defaultCenter();
    const QString highlight = QString::fromLatin1(AppStrings::KQTableRowChangeHighlight);
    bool feedbackActive = true;
    // A row can switch the drop-target feedback off by clearing feedbackActive.
    cell->isDraggingDestinationFeedbackStyleActive = [&feedbackActive] { return feedbackActive; };

    struct Row {
        const char* proves;
        QString identifier;
        bool selected;
        std::function<void()> before;
        Cell::Colors expected;
    };
    // Rows run in order and share state. The editor opened in one row is closed by the next, and
    // the Trash drop target and the disabled feedback carry into the rows after them.
    const std::vector<Row> rows = {
        {"a document at rest", document.itemIdentifier, false, [] {}, {text, clear, clear}},
        {"a selected document: white on the accent, tint behind", document.itemIdentifier, true, [] {},
         {Qt::white, accent, tint}},
        {"while its name is edited: normal text on clear", document.itemIdentifier, true,
         [this, &document, &editing] {
             // startEditing selects the document, so the row's selected flag matches the view.
             editing = startEditing(indexOf(document.itemIdentifier));
             ASSERT_TRUE(editing);
         },
         {text, clear, tint}},
        {"the edit ended, the selected document is white on the accent again", document.itemIdentifier, true,
         [&editing] {
             QTest::keyClick(editing, Qt::Key_Escape);
             ASSERT_TRUE(waitUntil([&editing] { return !editing; }));
         },
         {Qt::white, accent, tint}},
        {"the selected Trash keeps no plate and normal text", trash, true, [] {}, {text, clear, clear}},
        {"the Trash under one of our own drags is tinted", trash, false, [this, &trash] {
             cell->setDropTargetIdentifier(trash);
         }, {text, clear, tint}},
        {"without the drop-target feedback the Trash is not", trash, false, [&feedbackActive] {
             feedbackActive = false;
         }, {text, clear, clear}},
        {"a folder under a drag from outside is tinted", folder.itemIdentifier, false,
         [this, &center, &highlight, &folder] {
             // Clearing our own drop target ensures that only the posted highlight tints the
             // folder.
             cell->setDropTargetIdentifier(std::nullopt);
             center.post(highlight, folder.itemIdentifier);
         },
         {text, clear, tint}},
        {"the drag moving elsewhere untints it", folder.itemIdentifier, false,
         [&center, &highlight] { center.post(highlight, QStringLiteral("elsewhere")); }, {text, clear, clear}},
        {"a highlight object that is not a name clears", folder.itemIdentifier, false,
         [&center, &highlight, &folder] {
             center.post(highlight, folder.itemIdentifier);
             // A non-string object posted after the folder's name must clear the earlier
             // highlight.
             center.post(highlight, 42);
         },
         {text, clear, clear}},
        {"\"Shared With Me\" at rest", sharedWithMe, false, [] {}, {text, clear, clear}},
        {"\"Shared With Me\" selected: tint, normal text, clear name", sharedWithMe, true, [] {},
         {text, clear, tint}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.proves);
        // The setup step runs before the index is looked up, so colours reflect that row's state.
        row.before();
        const QModelIndex index = indexOf(row.identifier);
        const Cell::Colors got = cell->colors(optionFor(index, row.selected), index);
        EXPECT_EQ(got.text, row.expected.text);
        EXPECT_EQ(got.nameBackground, row.expected.nameBackground);
        EXPECT_EQ(got.selectionBackground, row.expected.selectionBackground);
    }
    // A final post with no object, on the shared default center, ends the test.
    center.post(highlight);
}

TEST_F(CellTest, PaintingASelectedItemFollowsItsColours)
{
    const KQProviderItem document = item({"Report"});
    show({document});
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    // A fixed blue highlight makes the tint measurably different from the white base.
    palette.setColor(QPalette::Highlight, QColor(20, 100, 220));
    view->setPalette(palette);
    const QModelIndex index = indexOf(document.itemIdentifier);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // The expected colours come from colors(), so the paint is checked against the delegate's own
    // answer.
    const Cell::Colors expected = cell->colors(optionFor(index, true), index);

    const QRect area = Cell::itemRect(view->visualRect(index));
    const Cell::Layout l = Cell::layout(area.size(), document);
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Turns a point relative to the item into a device pixel of the grab.
    const auto at = [&](QPoint point) { return image.pixelColor((area.topLeft() + point) * ratio); };

    // The name plate's left end, clear of the text; the plate left of the icon, blended on white.
    EXPECT_TRUE(near(at(QPoint(2, l.name.center().y())), expected.nameBackground));
    const QColor tint = expected.selectionBackground;
    // Alpha over white per channel is 255 + (c - 255) * a. For example, a red of 20 at alpha 0.1
    // gives 255 - 23.5, which rounds to 232.
    const QColor blended(qRound(255 + (tint.red() - 255) * tint.alphaF()),
                         qRound(255 + (tint.green() - 255) * tint.alphaF()),
                         qRound(255 + (tint.blue() - 255) * tint.alphaF()));
    EXPECT_TRUE(near(at(QPoint(4, 44)), blended)) << at(QPoint(4, 44)).name().toStdString();
    // Outside the plate the view's background stays.
    EXPECT_TRUE(near(at(QPoint(4, l.selection.bottom() + 1)), Qt::white));
}

TEST_F(CellTest, DragPictureIsTheIconOverTheNameOnTheAccent)
{
    const KQProviderItem document = item({"Report"});
    show({document});
    // At ratio 2 the 100 by 120 item becomes a 200 by 240 picture.
    const qreal dpr = 2;
    const QImage picture = cell->draggingImageComponents(document, dpr).toImage();
    ASSERT_EQ(picture.size(), QSize(200, 240));
    const Cell::Layout l = Cell::layout(Cell::itemSize, document);
    const auto at = [&](int x, int y) { return picture.pixelColor(QPoint(x, y) * dpr); };
    const QColor accent = view->palette().color(QPalette::Active, QPalette::Highlight);

    // The icon fills an 80 by 80 square centred in its frame, nothing beside it.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    // Scans every pixel above the name for any non-transparent one, collecting the icon's bounding
    // box.
    for (int y = 0; y < l.name.top() * dpr; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 0) {
                left = qMin(left, x), right = qMax(right, x);
                top = qMin(top, y), bottom = qMax(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no icon drawn";
    // An 80-point square centred in the 100-wide frame, starting at y 4, spans x 10 to 90 and y 4
    // to 84.
    EXPECT_GE(left, 10 * dpr);
    EXPECT_LE(right, 90 * dpr);
    EXPECT_GE(top, 4 * dpr);
    EXPECT_LE(bottom, 84 * dpr);
    EXPECT_GE(right - left + 1, 40 * dpr) << "the icon is drawn far smaller than its square";

    // At x 2 on the name's centre line, clear of the text, the plate must be the accent colour.
    EXPECT_TRUE(near(at(2, l.name.center().y()), accent));
    int light = 0;
    // Counts light pixels, with grey above 200, along the name's centre line.
    for (int x = l.name.left(); x < l.name.right(); ++x)
        light += qGray(at(x, l.name.center().y()).rgb()) > 200;
    EXPECT_GT(light, 0) << "no light name on the plate";
}

TEST_F(CellTest, RenameSendsOnlyAChangedNonBlankName)
{
    const KQProviderItem document = item({"Report"});
    show({document});
    const QModelIndex index = indexOf(document.itemIdentifier);
    struct Row {
        const char* proves;
        std::function<void(EditableTextField*)> act;
        QList<QStringList> sent;
    };
    const std::vector<Row> rows = {
        {"Escape after typing restores and sends nothing",
         [](EditableTextField* field) {
             // Escape must restore "Report" and send nothing, even after typing.
             QTest::keyClicks(field, "Other");
             QTest::keyClick(field, Qt::Key_Escape);
         },
         {}},
        {"Return on the unchanged name sends nothing", [](EditableTextField* field) {
             QTest::keyClick(field, Qt::Key_Return);
         }, {}},
        {"Return on a new name sends exactly one", [](EditableTextField* field) {
             QTest::keyClicks(field, "Summary");
             QTest::keyClick(field, Qt::Key_Return);
         }, {{document.itemIdentifier, "Summary"}}},
        {"Tab commits like Return", [](EditableTextField* field) {
             QTest::keyClicks(field, "Tabbed");
             QTest::keyClick(field, Qt::Key_Tab);
         }, {{document.itemIdentifier, "Tabbed"}}},
        {"a blank name is refused", [](EditableTextField* field) {
             QTest::keyClicks(field, "   ");
             QTest::keyClick(field, Qt::Key_Return);
         }, {}},
        {"an empty name is refused", [](EditableTextField* field) {
             // The whole name starts selected, so one Backspace empties it. Enter is used here as
             // a second commit key.
             QTest::keyClick(field, Qt::Key_Backspace);
             QTest::keyClick(field, Qt::Key_Enter);
         }, {}},
        {"a pasted line break is refused", [](EditableTextField* field) {
             // insert bypasses key handling, so the text really holds a line break; the assert
             // below keeps the row meaningful.
             field->insert("Two\nLines");
             ASSERT_TRUE(field->text().contains('\n'));
             QTest::keyClick(field, Qt::Key_Return);
         }, {}},
        {"another window becoming active commits the typed name",
         [](EditableTextField* field) {
             QTest::keyClicks(field, "Elsewhere");
             // The other window is local and is destroyed when this step returns.
             QWidget other;
             other.resize(100, 100);
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         },
         {{document.itemIdentifier, "Elsewhere"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.proves);
        renames.clear();
        // Each row starts with the grid active again, because a previous row may have moved
        // activation to another window.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EditableTextField* field = startEditing(index);
        ASSERT_NE(field, nullptr);
        // Each edit opens with the current name, fully selected.
        EXPECT_EQ(field->text(), "Report");
        EXPECT_EQ(field->selectedText(), "Report");
        QPointer<EditableTextField> alive(field);
        row.act(field);
        // Waits up to 15 s for the editor to be deleted or hidden.
        ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }, 15000)) << "the editor stays open";
        // A rename is sent at once or a turn later; a refused name sends none by then.
        EXPECT_TRUE(nextTurn());
        // The result of this wait is ignored; the comparison that follows does the check.
        waitUntil([&] { return renames == row.sent; });
        EXPECT_EQ(renames, row.sent);
        // No editor widget may remain on the row.
        EXPECT_FALSE(view->indexWidget(index));
    }
}

TEST_F(CellTest, RenameGoesToTheItemEditedWhateverRowItReaches)
{
    const KQProviderItem first = item({"First"});
    const KQProviderItem second = item({"Second"});
    show({first, second});
    EditableTextField* field = startEditing(indexOf(second.itemIdentifier));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Renamed");
    // A listing lands meanwhile and moves the row.
    model->apply({item({"Another"}), second, first});
    QTest::keyClick(field, Qt::Key_Return);
    // Waits up to 3000 ms for the first rename.
    waitUntil([this] { return !renames.isEmpty(); }, 3000);
    EXPECT_EQ(renames, (QList<QStringList>{{second.itemIdentifier, "Renamed"}}));
}

TEST_F(CellTest, PseudoFoldersAndItemsWithoutTheCapabilityNeverEdit)
{
    const KQProviderItem locked = item({"Locked", false, false, false, false, false});
    const KQProviderItem document = item({"Report"});
    show({KQProviderItem::trashItem(), KQProviderItem::sharedWithMeItem(), locked, document});
    for (const QString& identifier : {QString(KQProviderItem::trashItemIdentifier),
                                      QString(KQProviderItem::sharedWithMeItemIdentifier), locked.itemIdentifier}) {
        SCOPED_TRACE(identifier.toStdString());
        const QModelIndex index = indexOf(identifier);
        // The Trash, "Shared With Me" and the item whose capability field is false must all refuse
        // renaming.
        EXPECT_FALSE(Cell::canRename(*model->item(index.row())));
        // Even a direct edit request from the view must open no editor.
        view->edit(index);
        EXPECT_EQ(view->indexWidget(index), nullptr);
    }
    EXPECT_TRUE(Cell::canRename(document));

    // A press on the name counts, one on the icon does not.
    const QRect rect = view->visualRect(indexOf(document.itemIdentifier));
    const QRect area = Cell::itemRect(rect);
    const Cell::Layout l = Cell::layout(area.size(), document);
    // isOnName takes the view's cell rectangle and a view point. Here the points are the name and
    // icon centres mapped through itemRect.
    EXPECT_TRUE(Cell::isOnName(rect, document, area.topLeft() + l.name.center()));
    EXPECT_FALSE(Cell::isOnName(rect, document, area.topLeft() + l.icon.center()));
}

TEST_F(CellTest, TheBarTimerRunsOnlyWhileRowsTransfer)
{
    const KQProviderItem moving = item({"Moving", false, false, false, true});
    show({moving, item({"Still"})});
    EXPECT_FALSE(cell->isAnimating());
    // Marking one row as transferring starts the bar timer.
    cell->setTransferringRows({QPersistentModelIndex(indexOf(moving.itemIdentifier))});
    EXPECT_TRUE(cell->isAnimating());
    // Spinning for three repaint intervals lets the timer fire while rows still transfer.
    spinFor(3 * Cell::transferRepaintMs);
    // An empty set must stop the timer again.
    cell->setTransferringRows({});
    EXPECT_FALSE(cell->isAnimating());
}

}  // namespace
