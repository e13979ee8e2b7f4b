// The export table answers only the four exportable kinds, in menu order, and an offered
// entry is known by its identifier alone.

#include "app/shared/ExportFormats.h"
#include "app/shared/QuickActionsExportMenuItem.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each row pins the number of formats and the titles at both ends, so a reordered, shortened or
// lengthened menu fails even while the extension is still answered; SCOPED_TRACE names the
// extension that failed.
TEST(ExportFormatsTest, EachExportableKindHasItsFormatsInMenuOrder)
{
    struct Row {
        const char* extension;
        qsizetype count;
        const char* first;
        const char* last;
    };
    const std::vector<Row> rows = {
        {"gdoc", 7, "MS Word document", "EPUB"},
        {"gsheet", 4, "MS Excel", "HTML (zipped)"},
        {"gdraw", 3, "JPEG", "SVG"},
        {"gslides", 3, "MS PowerPoint", "Plain text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        const auto formats = exportFormats(QString::fromLatin1(row.extension));
        ASSERT_TRUE(formats.has_value());
        // ASSERT rather than EXPECT, because first() and last() must not be reached on a list of
        // the wrong size.
        ASSERT_EQ(formats->size(), row.count);
        EXPECT_EQ(formats->first().title, row.first);
        EXPECT_EQ(formats->last().title, row.last);
        // Any entry left with an empty MIME type fails here, and its title is printed to find it.
        for (const ExportFormat& format : *formats)
            EXPECT_FALSE(format.mimeType.isEmpty()) << format.title.toStdString();
    }
}

TEST(ExportFormatsTest, ZippedHtmlIsOneMimeTypeForDocumentsAndSpreadsheets)
{
    // The zipped HTML entry is found by its title in both lists and must carry the same
    // application/zip type in each.
    for (const char* extension : {"gdoc", "gsheet"}) {
        const auto formats = exportFormats(QString::fromLatin1(extension));
        ASSERT_TRUE(formats.has_value());
        const auto zipped = std::find_if(formats->begin(), formats->end(),
                                         [](const ExportFormat& f) { return f.title == "HTML (zipped)"; });
        ASSERT_NE(zipped, formats->end()) << extension;
        EXPECT_EQ(zipped->mimeType, "application/zip");
    }
    // No has_value check is needed here: the loop above already asserted it for "gdoc" and would
    // have ended the test.
    const auto document = exportFormats("gdoc");
    EXPECT_EQ(document->first().mimeType,
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
}

TEST(ExportFormatsTest, OtherExtensionsHaveNoFormats)
{
    // Matching is exact and case-sensitive: an uppercase, longer, shorter or empty extension and
    // ordinary file extensions all answer nullopt.
    for (const char* extension : {"gform", "GDOC", "gdocx", "gdo", "", "pdf", "docx"})
        EXPECT_FALSE(exportFormats(QString::fromLatin1(extension)).has_value()) << '"' << extension << '"';
}

TEST(ExportFormatsTest, EntriesAreEqualByIdentifierAlone)
{
    // Two items made from the same title and MIME type still get different ids, so make hands out
    // a fresh id on each call.
    const auto first = QuickActionsExportMenuItem::make("PNG", "image/png", {});
    const auto second = QuickActionsExportMenuItem::make("PNG", "image/png", {});
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first == second);
    // The copy keeps the id; changing its title and MIME type leaves it equal to the original,
    // with the same hash.
    QuickActionsExportMenuItem renamed = first;
    renamed.title = "JPEG";
    renamed.mimeType = "image/jpeg";
    EXPECT_TRUE(renamed == first);
    EXPECT_EQ(qHash(renamed), qHash(first));
    // The set folds renamed into first and keeps second apart, giving 2.
    EXPECT_EQ((QSet<QuickActionsExportMenuItem>{first, second, renamed}.size()), 2);
}

}  // namespace
