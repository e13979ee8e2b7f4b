// The program's window showing the root of a fake Drive as icons, as a person sees it: the
// Trash and "Shared With Me" first, a Google document and sheet, a folder, a shortcut to the
// sheet, a shared and starred file beside a plain twin, an upload Drive holds back with its
// bar moving, and the document selected by a click.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

using dt::test::waitUntil;

namespace {

constexpr const char* kShortcutMimeType = "application/vnd.google-apps.shortcut";
// Long enough for the picture to be taken while the bar moves. Once its bytes are sent an
// upload waits for Drive's answer: it cannot be cancelled, so the test waits it out.
constexpr int kUploadHeldMs = 8'000;

// Pixels whose colour lies within `tolerance` (sum over the channels) of `colour`, as a share
// of the rect.
double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tolerance)
{
    int near = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            near += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) <=
                    tolerance;
        }
    }
    return all ? double(near) / all : 0;
}

// Pixels that differ clearly between the same-sized rects `a` and `b`, as a share of them.
double shareDiffering(const QImage& image, const QRect& a, const QRect& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = image.pixelColor(a.topLeft() + QPoint(x, y));
            const QColor q = image.pixelColor(b.topLeft() + QPoint(x, y));
            differing += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 60;
        }
    }
    return a.isEmpty() ? 0 : double(differing) / (a.width() * a.height());
}

QColor blend(const QColor& under, const QColor& over, double alpha)
{
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

class IconViewScreenshotTest : public dt::test::app::AppCoreTest {
protected:
    int rowOf(const QString& identifier) const { return dt::test::app::rowOf(*icons, identifier); }

    const KQProviderItem& itemOf(int row) const { return *SnapshotModel::item(icons->model()->index(row, 0)); }

    // The item's rect in the viewport.
    QRect itemRect(int row) const { return icons->visualRect(icons->model()->index(row, 0)); }

    // `frame` (inside the item at `row`, from its top-left) in the screenshot's pixels.
    QRect onScreen(int row, const QRect& frame) const
    {
        const QRect item = itemRect(row);
        const QPoint global = icons->viewport()->mapToGlobal(item.topLeft() + frame.topLeft());
        const QPoint at = global - QGuiApplication::primaryScreen()->geometry().topLeft();
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        return {at * ratio, frame.size() * ratio};
    }

    KQNSCollectionView* icons = nullptr;
};

TEST_F(IconViewScreenshotTest, TheRootAsIconsWithADocumentSelected)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    const QString document = addFile(email, "Meeting minutes", "root", "application/vnd.google-apps.document");
    const QString sheet = addFile(email, "Budget 2027", "root", "application/vnd.google-apps.spreadsheet");
    addFolder(email, "Projects");
    const QString shortcut = server.addFile(email, QJsonObject{{"name", "Budget shortcut"},
                                                               {"mimeType", kShortcutMimeType},
                                                               {"parents", QJsonArray{"root"}},
                                                               {"shortcutDetails", QJsonObject{{"targetId", sheet}}}});
    const QString plan = server.addFile(email, QJsonObject{{"name", "Team plan.txt"}, {"mimeType", "text/plain"},
                                                           {"starred", true}, {"shared", true},
                                                           {"parents", QJsonArray{"root"}}});
    const QString notes = addFile(email, "Notes.txt");
    startModel();
    toolbar()->setSelectedViewType(0);
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 6; }));

    VantrelApp app;
    QMainWindow* window = dt::test::app::openCentredMainWindow(app, QSize(1000, 640));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // The loading page covers the folder a moment after its listing: the icons show after it.
    ASSERT_TRUE(waitUntil([&] { return (icons = dt::test::app::visibleIconView(*window)) != nullptr; }))
        << "the icon view is shown";
    ASSERT_TRUE(icons->cell());

    // An upload whose answer Drive holds back: its item shows with a moving bar.
    QFile receipt(local.filePath("Scanned receipt.txt"));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("receipt");
    receipt.close();
    server.injectFault("", "^/upload/", fakedrive::Fault{200, {}, 5, kUploadHeldMs});
    const auto manager = DownloaderUploaderModel::currentDatabaseManager();
    ASSERT_TRUE(manager);
    manager->uploadAssets({QUrl::fromLocalFile(receipt.fileName())}, "root", &DownloaderUploaderModel::registerProgress);
    int uploading = -1;
    ASSERT_TRUE(waitUntil([&] {
        for (int row = 0; row < icons->model()->rowCount(); ++row) {
            if (itemOf(row).isUploading())
                uploading = row;
        }
        return uploading >= 0;
    }));
    EXPECT_TRUE(icons->cell()->isAnimating());

    // The document chosen as a person does, with a click on its icon.
    ASSERT_GE(rowOf(document), 0);
    const QPoint iconCentre = Cell::layout(Cell::itemSize, itemOf(rowOf(document))).icon.center();
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, itemRect(rowOf(document)).topLeft() + iconCentre);
    ASSERT_TRUE(waitUntil([&] {
        const QSet<KQProviderItem> selected = page()->selectedItems();
        return selected.size() == 1 && selected.begin()->itemIdentifier == document;
    }));
    // The view repaints in its own time: the picture is taken once it shows the selection.
    const QColor accent = icons->palette().color(QPalette::Active, QPalette::Highlight);
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const int row = rowOf(document);
        return !shot.isNull() && row >= 0 &&
               shareNear(shot, onScreen(row, Cell::layout(Cell::itemSize, itemOf(row)).name), accent, 30) > 0.3;
    })) << "the document's accent plate on the screen";
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/icon-view.png"));

    // The Trash, then "Shared With Me", from the top-left corner on.
    ASSERT_GE(icons->model()->rowCount(), 9);
    EXPECT_EQ(itemOf(0).itemIdentifier, QString(KQProviderItem::trashItemIdentifier));
    EXPECT_EQ(itemOf(1), KQProviderItem::sharedWithMeItem());
    for (int row = 1; row < icons->model()->rowCount(); ++row) {
        const QRect r = itemRect(row);
        EXPECT_TRUE(r.top() > itemRect(0).top() || (r.top() == itemRect(0).top() && r.left() > itemRect(0).left()))
            << "row " << row << " after the Trash";
    }

    // Badges: where the plain twin and the sheet show their icon, the badged items show more.
    const int planRow = rowOf(plan);
    const int notesRow = rowOf(notes);
    const int shortcutRow = rowOf(shortcut);
    const int sheetRow = rowOf(sheet);
    ASSERT_TRUE(planRow >= 0 && notesRow >= 0 && shortcutRow >= 0 && sheetRow >= 0);
    const Cell::Layout planFrames = Cell::layout(Cell::itemSize, itemOf(planRow));
    const Cell::Layout shortcutFrames = Cell::layout(Cell::itemSize, itemOf(shortcutRow));
    ASSERT_FALSE(planFrames.starredBadge.isEmpty());
    ASSERT_FALSE(planFrames.sharedBadge.isEmpty());
    ASSERT_FALSE(shortcutFrames.shortcutBadge.isEmpty());
    for (const auto& [name, frame, badged, plain] :
         {std::tuple{"starred", planFrames.starredBadge, planRow, notesRow},
          std::tuple{"shared", planFrames.sharedBadge, planRow, notesRow},
          std::tuple{"shortcut", shortcutFrames.shortcutBadge, shortcutRow, sheetRow}}) {
        EXPECT_GT(shareDiffering(shot, onScreen(badged, frame), onScreen(plain, frame)), 0.2) << name << " badge";
    }

    // The selected document: a white name on an accent plate and the accent at a tenth behind
    // its icon, where the sheet beside it shows the view's background.
    const int documentRow = rowOf(document);
    const Cell::Layout frames = Cell::layout(Cell::itemSize, itemOf(documentRow));
    const QColor base = icons->palette().color(QPalette::Active, QPalette::Base);
    EXPECT_GT(shareNear(shot, onScreen(documentRow, frames.name), accent, 30), 0.3) << "accent plate";
    EXPECT_GT(shareNear(shot, onScreen(documentRow, frames.name), Qt::white, 60), 0.01) << "white name";
    EXPECT_LT(shareNear(shot, onScreen(sheetRow, frames.name), accent, 30), 0.02) << "no plate unselected";
    // Beside the icon's picture, inside the selection plate's straight edges.
    const QRect tintProbe(frames.selection.left() + 2, frames.selection.center().y() - 4, 4, 8);
    EXPECT_GT(shareNear(shot, onScreen(documentRow, tintProbe), blend(base, accent, 0.1), 9), 0.9) << "tint";
    EXPECT_GT(shareNear(shot, onScreen(sheetRow, tintProbe), base, 9), 0.9) << "no tint unselected";

    // The upload's bar, a thin track across its frame, lies over the icon its plain twin shows.
    const Cell::Layout uploadFrames = Cell::layout(Cell::itemSize, itemOf(uploading));
    EXPECT_GT(shareDiffering(shot, onScreen(uploading, uploadFrames.progress), onScreen(notesRow, uploadFrames.progress)),
              0.08);

    // Drive answers the upload at last: its item stays, without a bar, and nothing is left
    // running when the program ends.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int row = 0; row < icons->model()->rowCount(); ++row) {
                if (itemOf(row).isUploading())
                    return false;
            }
            return manager->uploadOperationQueue().operationCount() == 0;
        },
        kUploadHeldMs + 10'000));
    EXPECT_TRUE(waitUntil([&] { return !icons->cell()->isAnimating(); })) << "no bar left to move";
    server.clearFaults();
}

}  // namespace
