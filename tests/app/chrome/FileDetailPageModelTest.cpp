// The inspector model's two texts for the selections it is handed: none, one file, several
// with and without folders, and sizes from Drive whose sum would overflow.

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "datalayer/TextHelpers.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Builds a record parented to "root" with only the fields the texts read; every test wraps it in
// KQProviderItem before handing it to the model.
GData record(const QString& identifier, const QString& name, const QString& mimeType, qint64 size)
{
    GData data;
    data.identifier = identifier;
    data.filename = name;
    data.mimeType = mimeType;
    data.parentFolderID = QStringLiteral("root");
    data.size = size;
    return data;
}

const QString kPdf = QStringLiteral("application/pdf");
const QString kFolder = QStringLiteral("application/vnd.google-apps.folder");
// Largest qint64, used to push the size sum past its range.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

TEST(FileDetailPageModelTest, CountAndSummaryTextsOfTheSelection)
{
    struct Row {
        const char* name;
        QList<GData> records;
        QString count;
        // The one-item summary starts with the item's kind, which is only known once the item is
        // built, so the table writes "%kind" and the loop fills it in.
        QString summary;  // "%kind" stands for the one item's kind
    };
    // Worked sizes: 629146 + 629145 + 0 = 1258291 bytes, shown as 1.2 MB; (kMax - 1) + kMax + 5
    // would overflow, so the expected total stays at kMax.
    const std::vector<Row> rows = {
        {"nothing selected", {}, "", " - "},
        {"one file: its name as Drive keeps it, kind and size", {record("a", "Report.pdf", kPdf, 2048)}, "Report.pdf",
         "%kind - 2 KB"},
        {"a copy's name gets no second extension", {record("a", "photo.jpg copy", "image/jpeg", 2048)},
         "photo.jpg copy", "%kind - 2 KB"},
        {"a Google document shows no Google extension",
         {record("a", "Plan", "application/vnd.google-apps.document", 10)}, "Plan", "%kind - 10 bytes"},
        {"two items", {record("a", "A", kPdf, 1024), record("b", "B", kPdf, 1024)}, "2 items", "2 documents - 2 KB"},
        {"five with two folders",
         {record("a", "A", kPdf, 629146), record("b", "B", kPdf, 629145), record("c", "C", kPdf, 0),
          record("d", "D", kFolder, 0), record("e", "E", kFolder, 0)},
         "5 items",
         "3 documents, 2 folders - 1.2 MB"},
        {"one document and one folder stay plural", {record("a", "A", kPdf, 10), record("d", "D", kFolder, 0)},
         "2 items", "1 documents, 1 folders - 10 bytes"},
        {"documents only", {record("a", "A", kPdf, 1), record("b", "B", kPdf, 2), record("c", "C", kPdf, 3)}, "3 items",
         "3 documents - 6 bytes"},
        {"My Drive's root is a folder whatever its type",
         {record("root", "My Drive", kPdf, 0), record("a", "A", kPdf, 5)}, "2 items",
         "1 documents, 1 folders - 5 bytes"},
        {"sizes near the largest value saturate",
         {record("a", "A", kPdf, kMax - 1), record("b", "B", kPdf, kMax), record("c", "C", kPdf, 5)},
         "3 items",
         "3 documents - " + TextHelpers::toString(kMax)},
    };
    // A fresh model per row, so no walk of an earlier selection leaks into the next row's texts.
    for (const Row& row : rows) {
        FileDetailPageModel model;
        for (const GData& data : row.records)
            model.items.insert(KQProviderItem(data));
        QString summary = row.summary;
        // Skipped for the empty row, which has no item to take a kind from.
        if (!model.items.isEmpty())
            summary.replace("%kind", model.items.begin()->kind());
        EXPECT_EQ(model.itemsCountText(), row.count) << row.name;
        EXPECT_EQ(model.kindSummaryText(), summary) << row.name;
    }
    // Checks that kind() yields text, so replacing "%kind" really tests something in the one-item
    // rows.
    EXPECT_FALSE(KQProviderItem(record("a", "Report", kPdf, 1)).kind().isEmpty());
}

TEST(FileDetailPageModelTest, OneWalkPerSelectionThatFollowsEveryChangeOfTheItems)
{
    FileDetailPageModel model;
    QuickActionsModel* actions = model.quickactionsModel();
    model.items = {KQProviderItem(record("a", "A", kPdf, 1)), KQProviderItem(record("b", "B", kPdf, 2))};
    // Baseline taken before anything reads the selection, so the +1 below counts one walk shared
    // by the actions and both text calls.
    const qint64 walks = model.selectionWalks();
    actions->updateEnabledStates();
    EXPECT_EQ(model.kindSummaryText(), "2 documents - 3 bytes");
    EXPECT_EQ(model.kindSummaryText(), "2 documents - 3 bytes");
    EXPECT_EQ(model.selectionWalks(), walks + 1) << "the texts and the actions share one walk";

    // Changed in place: the facts were read from the set before the change.
    model.items.insert(KQProviderItem(record("d", "D", kFolder, 0)));
    EXPECT_EQ(model.kindSummaryText(), "2 documents, 1 folders - 3 bytes");
    actions->updateEnabledStates();
    EXPECT_FALSE(actions->isQuickLookEnabled);
    // The in-place insert costs exactly one more walk, shared by the summary above and the action
    // update.
    EXPECT_EQ(model.selectionWalks(), walks + 2);

    // Rows equal for the views but of other sizes: a new set is read again.
    model.items = {KQProviderItem(record("a", "A", kPdf, 10)), KQProviderItem(record("b", "B", kPdf, 20)),
                   KQProviderItem(record("d", "D", kFolder, 0))};
    // Same identifiers but sizes 10 + 20 + 0 = 30, so the new set must be walked again rather than
    // taken as unchanged.
    EXPECT_EQ(model.kindSummaryText(), "2 documents, 1 folders - 30 bytes");

    // An emptied set must give the same " - " text as a model that never had items.
    model.items.clear();
    actions->updateEnabledStates();
    EXPECT_FALSE(actions->isGetInfoEnabled);
    EXPECT_EQ(model.kindSummaryText(), " - ");
}

TEST(FileDetailPageModelTest, TheQuickActionModelIsMadeOnceAndReadsThisModel)
{
    FileDetailPageModel model;
    QuickActionsModel* actions = model.quickactionsModel();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->delegate, &model);
    model.items.insert(KQProviderItem(record("a", "A", kPdf, 1)));
    // The actions model reads the selection through its delegate, so it sees the set inserted
    // after it was made.
    EXPECT_EQ(actions->selectedItems(), model.items);
    // A second call returns the same object rather than making a new one.
    EXPECT_EQ(model.quickactionsModel(), actions);
}

}  // namespace
