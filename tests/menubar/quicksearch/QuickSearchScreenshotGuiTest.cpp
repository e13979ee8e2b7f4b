// The real panel over an account on the fake Drive: the user types a term, the host searches
// the account through its database manager and the panel lists what Drive found. The
// picture is left in the build folder to be looked at.

#include "tests/datalayer/GDatabaseManagerFixture.h"
#include "tests/menubar/quicksearch/QuickSearchDesktop.h"
#include "tests/support/NextTurn.h"

#include "menubar/quicksearch/DTQuickSearchContentViewResultsView.h"

#include <QApplication>
#include <QCollator>
#include <QImage>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

using namespace dt::test::quicksearch;
using dt::test::nextTurn;
using dt::test::waitUntil;

const QString folderType = "application/vnd.google-apps.folder";

// The menu-bar host's mapping: Z to A by lower-cased name, the name without its extension as
// title, a folder icon for folders and none (the placeholder) for the rest.
QList<QuickSearchItem> quickSearchItems(QList<GData> found)
{
    std::stable_sort(found.begin(), found.end(),
                     [](const GData& a, const GData& b) { return a.filename.toLower() > b.filename.toLower(); });
    QList<QuickSearchItem> items;
    for (const GData& data : found) {
        const bool folder = data.mimeType == folderType;
        // Not QFileInfo: a Drive name may hold a "/".
        const qsizetype dot = data.filename.lastIndexOf(u'.');
        const QString title = folder || dot <= 0 ? data.filename : data.filename.left(dot);
        items.append({data.identifier, title,
                      folder ? QApplication::style()->standardIcon(QStyle::SP_DirIcon) : QIcon(), QVariant()});
    }
    return items;
}

class QuickSearchScreenshotTest : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        setOnline(true);
    }

    QString add(const QString& name, const QString& mimeType)
    {
        return server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{"root"}}});
    }
};

TEST_F(QuickSearchScreenshotTest, ThePanelListsTheAccountsMatchesWithTheSelectionHighlighted)
{
    add("Quarterly report.pdf", "application/pdf");
    add("Quarterly plan.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    add("Quarterly archive", folderType);
    add("Quarterly <b>review</b> notes.txt", "text/plain");
    add("Holiday photos", folderType);

    DTQuickSearchWindowManager panel;
    panel.model().setSearchTimerToWaitBeforeCloudUpdate(0.05);
    std::weak_ptr<GDatabaseManager> account = manager;
    panel.setSearchFunction([account](std::optional<QString> term, DTQuickSearchContentViewModel::SearchCompletion done) {
        auto database = account.lock();
        if (!database || term.value_or(QString()).size() < 3) return done({}, QuickSearchErrorType::none);
        // Drive's answer arrives on the data layer's thread; icons are made on the GUI thread.
        database->widgetListForSearch(*term, [done](QList<GData> found) {
            QMetaObject::invokeMethod(
                qApp, [done, found] { done(quickSearchItems(found), QuickSearchErrorType::none); },
                Qt::QueuedConnection);
        });
    });
    ASSERT_TRUE(xdotool({"mousemove", "800", "300"}));
    panel.show();
    DTQWindow* window = panel.window();
    auto* content = window->findChild<DTQuickSearchContentView*>();
    auto* field = content->searchView()->textField();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && field->hasFocus(); }));

    ASSERT_TRUE(xdotool({"type", "--delay", "15", "Quarterly"}));
    ASSERT_TRUE(waitUntil([&] { return panel.model().items().size() == 4; }, 20000))
        << "found " << panel.model().items().size();
    QStringList titles;
    for (const auto& item : panel.model().items())
        titles << item.title;
    EXPECT_EQ(titles, QStringList({"Quarterly report", "Quarterly plan", "Quarterly archive",
                                   "Quarterly <b>review</b> notes"}));
    ASSERT_TRUE(xdotool({"key", "Down"}));
    ASSERT_TRUE(waitUntil([&] { return panel.model().indexOfSelectedItem() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return window->height() == 400; }));
    ASSERT_TRUE(nextTurn()) << "the panel laid out at its height";

    const QImage shot = window->grab().toImage();
    const QString path = QStringLiteral(DT_SCREENSHOT_DIR) + "/quicksearch-panel.png";
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    // And as it stands on the desktop, with its cut corners and the window manager's frame.
    const QRect onScreen = window->frameGeometry().adjusted(-20, -20, 20, 20);
    window->screen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
        .save(QStringLiteral(DT_SCREENSHOT_DIR) + "/quicksearch-desktop.png");

    // Rows as the list lays them out, in the picture's coordinates.
    QListView* list = content->resultsView()->listView();
    const qreal ratio = shot.devicePixelRatio();
    auto rowInShot = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return QRect(list->viewport()->mapTo(window, rect.topLeft()) * ratio, rect.size() * ratio);
    };
    auto countOf = [&](const QRect& area, const QColor& color) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += shot.pixelColor(x, y).rgb() == color.rgb();
        return count;
    };
    const QColor highlight = window->palette().color(QPalette::Active, QPalette::Highlight);
    const QRect selected = rowInShot(1);
    EXPECT_GT(countOf(selected, highlight), selected.width() * selected.height() / 2) << "no highlight under the selection";
    EXPECT_EQ(countOf(rowInShot(0), highlight), 0) << "an unselected row is highlighted";
    // The placeholder: the dashed symbol in white on a grey square, at the icon's place.
    const QRect placeholder = rowInShot(0).adjusted(6, 6, 0, 0);
    const QRect icon(placeholder.topLeft(), QSize(28, 28) * ratio);
    EXPECT_GT(countOf(icon, QColor(Qt::gray)), 200) << "no grey square behind the placeholder";
    EXPECT_GT(countOf(icon, QColor(Qt::white)), 20) << "no dashed question mark";
}

}  // namespace
