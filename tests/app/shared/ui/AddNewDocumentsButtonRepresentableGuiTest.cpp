// The new-document button: its face, its menu rebuilt on every opening without growing, and
// its entries opening their Google Docs addresses in the desktop's browser (played by the
// test), with no account signed in.

#include "app/shared/NewGDocuments.h"
#include "app/shared/ui/AddNewDocumentsButtonRepresentable.h"
#include "platform/UserDefaults.h"
#include "tests/app/shared/RecordingBrowser.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QUrl>
#include <gtest/gtest.h>

using dt::test::waitUntil;

namespace {

// Separators would show up as empty strings, so the exact lists compared below also show the menus
// contain none.
QStringList titlesOf(const QMenu* menu)
{
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << action->text();
    return titles;
}

TEST(AddNewDocumentsButtonRepresentableGuiTest, TheTableOpensDocsAddressesOnly)
{
    QStringList paths;
    // Relies on the enum running contiguously from 0 to templateForm; a value placed after
    // templateForm would go unchecked.
    for (int i = 0; i <= static_cast<int>(NewGDocuments::templateForm); ++i) {
        const NewGDocument& record = NewGDocumentsTable::document(static_cast<NewGDocuments>(i));
        const QUrl url(record.urlstr);
        // Each record's idx must equal its position, so the table can be indexed by the enum
        // value.
        EXPECT_EQ(record.idx, i);
        EXPECT_EQ(url.scheme(), "https") << record.urlstr.toStdString();
        EXPECT_EQ(url.host(), "docs.google.com");
        // Create pages and template galleries differ only by path, with no query or fragment
        // appended.
        EXPECT_FALSE(url.hasQuery() || url.hasFragment());
        paths << url.path();
    }
    EXPECT_EQ(paths, (QStringList{"/document/create", "/spreadsheets/create", "/presentation/create",
                                  "/drawings/create", "/forms/create", "/document/", "/spreadsheets/",
                                  "/presentation/", "/drawings/", "/forms/"}));
}

TEST(AddNewDocumentsButtonRepresentableGuiTest, TheFaceIsPlusUnlessASymbolOrPictureIsNamed)
{
    struct Row {
        const char* name;
        std::optional<QString> imageName;
        std::optional<QString> imageSystemName;
        QString face;
        bool symbol;
    };
    const std::vector<Row> rows = {
        {"no names", std::nullopt, std::nullopt, "plus", true},
        {"a picture", "kinds/gdoc", std::nullopt, "kinds/gdoc", false},
        {"a symbol wins over a picture", "kinds/gdoc", "cloud", "cloud", true},
    };
    for (const Row& row : rows) {
        AddNewDocumentsButtonRepresentable button(row.imageName, row.imageSystemName);
        EXPECT_EQ(button.faceName(), row.face) << row.name;
        EXPECT_EQ(button.isFaceSymbol(), row.symbol) << row.name;
        // Whichever face is chosen, the icon must render a non-empty 16×16 pixmap.
        EXPECT_FALSE(button.icon().pixmap(16, 16).isNull()) << row.name;
        EXPECT_EQ(button.toolTip(), "Create new documents");
        EXPECT_EQ(button.accessibleName(), "Create new documents");
        // InstantPopup opens the menu on any click rather than triggering a default action.
        EXPECT_EQ(button.popupMode(), QToolButton::InstantPopup);
    }
}

TEST(AddNewDocumentsButtonRepresentableGuiTest, EveryOpeningShowsTheFiveEntriesAndOneTemplatesSubmenu)
{
    AddNewDocumentsButtonRepresentable button;
    QMenu* menu = button.menu();
    ASSERT_NE(menu, nullptr);
    for (int opening = 0; opening < 2; ++opening) {
        // Emitting aboutToShow by hand stands in for opening the menu, which is when the button
        // rebuilds its entries.
        emit menu->aboutToShow();
        EXPECT_EQ(titlesOf(menu), (QStringList{"New Document", "New Spreadsheet", "New Presentation", "New Drawing",
                                               "New Form", "New Templates"}));
        // One direct child menu after two openings shows the rebuild replaces the templates
        // submenu rather than adding another.
        EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1) << "opening " << opening;
        const QList<QAction*> actions = menu->actions();
        QMenu* templates = actions.last()->menu();
        ASSERT_NE(templates, nullptr);
        EXPECT_EQ(titlesOf(templates), (QStringList{"Document", "Spreadsheet", "Presentation", "Drawing", "Form"}));
        // first(5) skips the last action, which only carries the templates submenu.
        for (const QAction* action : actions.first(5) + templates->actions()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
            EXPECT_TRUE(action->shortcut().isEmpty());
            EXPECT_FALSE(action->icon().isNull()) << "the kind's glyph on " << action->text().toStdString();
        }
    }
}

TEST(AddNewDocumentsButtonRepresentableGuiTest, ChoosingAnEntryOpensItsAddressInTheBrowser)
{
    dt::test::app::RecordingBrowser browser;
    AddNewDocumentsButtonRepresentable button;
    emit button.menu()->aboutToShow();
    QMenu* templates = button.menu()->actions().last()->menu();
    // Index 2 is the presentation template in submenu order; the assert guards against a
    // reordering.
    QAction* presentation = templates->actions().at(2);
    ASSERT_EQ(presentation->text(), "Presentation");
    presentation->trigger();
    ASSERT_TRUE(waitUntil([&] { return !browser.received().isEmpty(); }));
    EXPECT_EQ(browser.received(), QStringList{"https://docs.google.com/presentation/"});

    // An action carrying anything but an entry opens nothing.
    QAction stranger("Stranger");
    stranger.setData(QStringLiteral("https://example.com/"));
    // actionCreate given an address not taken from the table, or no action at all, must open
    // nothing.
    AddNewDocumentsButtonRepresentable::actionCreate(&stranger);
    AddNewDocumentsButtonRepresentable::actionCreate(nullptr);
    // Triggering a real entry after these yields the second address; had either stranger call
    // opened one, the count or the last address would differ.
    button.menu()->actions().first()->trigger();
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 2; }));
    // The extra pause lets any late request from the stranger calls arrive before the final count.
    dt::test::spinFor(300);
    EXPECT_EQ(browser.received().last(), "https://docs.google.com/document/create");
    EXPECT_EQ(browser.received().size(), 2);
}

}  // namespace
