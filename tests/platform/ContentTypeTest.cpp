/*
 * Tests how ContentType turns filename extensions, MIME types and identifiers into types, and what
 * each resulting type reports. The table test feeds Expectation rows through expectMatches. It
 * compares the identifier, preferred extension, preferred MIME type, dynamic flag and whether the
 * description is empty, then checks conformance both ways against the listed types. Other tests
 * cover empty tags, the nine private extensions, fixed description texts, equality by identifier
 * and appendingPathExtension. The last test runs lookups from four threads at once, and their
 * answers must agree with answers computed beforehand on the main thread.
 */
#include "platform/ContentType.h"

#include <gtest/gtest.h>

#include <QSet>

#include <numeric>
#include <thread>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace platform {
// Lets gtest print a ContentType by its identifier in failure messages; it sits in namespace
// platform so argument-dependent lookup finds it.
inline void PrintTo(const ContentType& type, std::ostream* out) { *out << type.identifier().toStdString(); }
}  // namespace platform

using platform::ContentType;

namespace {

// One table row: the type a lookup produced and what it should report. The type is optional
// because the lookups return std::optional, and an absent type fails the row at its first ASSERT.
struct Expectation {
    const char* name;
    std::optional<ContentType> type;
    QString identifier;  // empty: not checked
    QString extension;   // preferred extension; "-" means none
    QString mimeType;    // preferred MIME type; "-" means none
    // Whether the type was made up for an unknown tag; this also decides whether its description
    // must be empty.
    bool dynamic;
    // Types the row's type must conform to; conformance to itself is checked for every row anyway.
    std::vector<ContentType> conforms;
    // Types the row's type must not conform to, such as folder for a data type.
    std::vector<ContentType> doesNotConform;
};

void expectMatches(const Expectation& row) {
    // Puts the row's name on every failure inside this call, so the loop over the table shows
    // which row broke.
    SCOPED_TRACE(row.name);
    // ASSERT returns from this helper only, so a missing type skips this row's remaining checks
    // while the caller's loop goes on.
    ASSERT_TRUE(row.type.has_value());
    const ContentType& type = *row.type;
    if (!row.identifier.isEmpty()) {
        EXPECT_EQ(type.identifier(), row.identifier);
    }
    // A "-" in the row stands for no extension, which the type reports as a null QString; e.g. the
    // unknown MIME type row expects preferredFilenameExtension() to equal QString().
    EXPECT_EQ(type.preferredFilenameExtension(), row.extension == "-" ? QString() : row.extension);
    EXPECT_EQ(type.preferredMimeType(), row.mimeType == "-" ? QString() : row.mimeType);
    EXPECT_EQ(type.isDynamic(), row.dynamic);
    // Declared types say what they are; dynamic ones have nothing to say.
    EXPECT_EQ(type.description().isEmpty(), row.dynamic);
    // Conformance is reflexive for every row's type, declared or dynamic.
    EXPECT_TRUE(type.conformsTo(type));
    for (const ContentType& other : row.conforms) {
        EXPECT_TRUE(type.conformsTo(other)) << qPrintable(other.identifier());
    }
    for (const ContentType& other : row.doesNotConform) {
        EXPECT_FALSE(type.conformsTo(other)) << qPrintable(other.identifier());
    }
}

}  // namespace

TEST(ContentType, TypesFromExtensionsAndMimeTypes) {
    const ContentType data = ContentType::data();
    const ContentType folder = ContentType::folder();
    const ContentType link = ContentType::symbolicLink();
    const ContentType text = ContentType::plainText();
    const ContentType image = ContentType::image();
    const ContentType item = ContentType::item();
    const ContentType directory = ContentType::directory();

    // The two inode/directory rows show the conformance argument choosing the result. The same tag
    // gives the declared folder when directory is required, but a dynamic type when data is
    // required, because folder does not conform to data.
    const std::vector<Expectation> rows = {
        {"private google extension is its own data type", ContentType::fromFilenameExtension("gdoc"), {}, "gdoc",
         "-", false, {data, item}, {folder, text, image}},
        {"extension letter case does not matter", ContentType::fromFilenameExtension("GSheet"),
         ContentType::fromFilenameExtension("gsheet")->identifier(), "gsheet", "-", false, {data}, {}},
        {"txt is plain text", ContentType::fromFilenameExtension("txt"), text.identifier(), "txt", "text/plain",
         false, {data, ContentType::text()}, {image}},
        {"jpg is a jpeg image", ContentType::fromFilenameExtension("JPG"), "image/jpeg", "jpg", "image/jpeg", false,
         {image, data}, {text}},
        {"unknown extension is a dynamic data type", ContentType::fromFilenameExtension("zqxw"), {}, "zqxw", "-",
         true, {data, item}, {folder, text}},
        {"plain text mime type", ContentType::fromMimeType("text/plain"), text.identifier(), "txt", "text/plain",
         false, {data}, {folder}},
        {"mime type letter case does not matter", ContentType::fromMimeType("Image/PNG"), "image/png", "png",
         "image/png", false, {image, data}, {text}},
        {"mime alias resolves to its canonical type", ContentType::fromMimeType("application/x-pdf"),
         ContentType::pdf().identifier(), "pdf", "application/pdf", false, {data}, {text, image}},
        {"unknown mime type is a dynamic data type keeping its tag",
         ContentType::fromMimeType("application/internal.trash"), {}, "-", "application/internal.trash", true,
         {data}, {folder, directory, text}},
        {"octet stream is plain data", ContentType::fromMimeType("application/octet-stream"), data.identifier(),
         "-", "application/octet-stream", false, {item}, {text}},
        {"directory mime conforming to directory is the folder", ContentType::fromMimeType("inode/directory",
         directory), folder.identifier(), "-", "inode/directory", false, {directory, item}, {data}},
        {"directory mime that must be data is dynamic", ContentType::fromMimeType("inode/directory", data), {},
         "-", "inode/directory", true, {data}, {folder}},
        {"symbolic link is an item, not data", ContentType::fromMimeType("inode/symlink", item), link.identifier(),
         "-", "inode/symlink", false, {item}, {data, folder}},
    };
    for (const Expectation& row : rows) {
        expectMatches(row);
    }
}

// An empty tag gives no type at all rather than a dynamic one.
TEST(ContentType, EmptyTagsGiveNoType) {
    EXPECT_FALSE(ContentType::fromFilenameExtension("").has_value());
    EXPECT_FALSE(ContentType::fromMimeType("").has_value());
    // Even a known MIME type gives nothing when the required conformance is a default-constructed
    // ContentType.
    EXPECT_FALSE(ContentType::fromMimeType("text/plain", ContentType()).has_value());
}

// Each of the nine extensions must map to a declared type that lists only that extension and
// survives a round trip through fromIdentifier.
TEST(ContentType, NinePrivateGoogleTypesAreDistinctAndDescribed) {
    const QStringList extensions{"gsheet", "gdoc", "gdraw", "gslides", "gform", "gjam", "gmap", "gscript", "gsite"};
    QSet<QString> identifiers;
    QSet<QString> descriptions;
    for (const QString& extension : extensions) {
        SCOPED_TRACE(qPrintable(extension));
        const ContentType type = *ContentType::fromFilenameExtension(extension);
        EXPECT_FALSE(type.isDynamic());
        EXPECT_TRUE(type.description().startsWith("Google "));
        EXPECT_EQ(type.filenameExtensions(), QStringList{extension});
        EXPECT_EQ(ContentType::fromIdentifier(type.identifier()), type);
        identifiers.insert(type.identifier());
        descriptions.insert(type.description());
    }
    // Two types sharing an identifier or a description would collapse into one set entry, leaving
    // fewer than nine.
    EXPECT_EQ(identifiers.size(), extensions.size());
    EXPECT_EQ(descriptions.size(), extensions.size());
}

TEST(ContentType, DescriptionsTheKindTextsAreKeyedOn) {
    // Pins the exact description strings for the folder, symbolic link and gdoc types, so any
    // change to them shows up here.
    EXPECT_EQ(ContentType::folder().description(), "folder");
    EXPECT_EQ(ContentType::symbolicLink().description(), "symbolic link");
    EXPECT_EQ(ContentType::fromFilenameExtension("gdoc")->description(), "Google Docs");
}

TEST(ContentType, EqualityIsByIdentifier) {
    // Equality compares identifiers, so a MIME lookup and an extension lookup that land on the
    // same declared type are equal, as are two dynamic types made from the same MIME tag.
    EXPECT_EQ(*ContentType::fromMimeType("image/jpeg"), *ContentType::fromFilenameExtension("jpeg"));
    EXPECT_EQ(*ContentType::fromMimeType("application/x-foo"), *ContentType::fromMimeType("application/x-foo"));
    EXPECT_NE(*ContentType::fromMimeType("application/x-foo"), *ContentType::fromMimeType("application/x-bar"));
    // A dynamic type made from an extension is not the one made from a MIME type.
    EXPECT_NE(*ContentType::fromFilenameExtension("foo"), *ContentType::fromMimeType("foo"));
    // fromIdentifier takes identifiers, not tags: image/png resolves because that type's
    // identifier is the MIME string itself, while text/plain is refused.
    EXPECT_EQ(ContentType::fromIdentifier("image/png"), ContentType::fromMimeType("image/png"));
    EXPECT_FALSE(ContentType::fromIdentifier("no.such.type").has_value());
    EXPECT_FALSE(ContentType::fromIdentifier("text/plain").has_value());  // declared as public.plain-text
}

// appendingPathExtension adds the preferred extension unless the name already ends in one of the
// type's extensions, compared without regard to case. E.g. jpeg keeps Photo.JPG, while gdoc turns
// Budget.pdf into Budget.pdf.gdoc.
TEST(ContentType, AppendingPathExtension) {
    const ContentType gdoc = *ContentType::fromFilenameExtension("gdoc");
    const ContentType jpeg = *ContentType::fromMimeType("image/jpeg");
    struct Row {
        const char* name;
        ContentType type;
        QString input;
        QString expected;
    };
    // A trailing dot counts as no extension, so "Budget." becomes "Budget..gdoc"; a type with no
    // preferred extension returns the name unchanged.
    const std::vector<Row> rows = {
        {"adds the preferred extension", gdoc, "Budget", "Budget.gdoc"},
        {"keeps an extension already there", gdoc, "Budget.gdoc", "Budget.gdoc"},
        {"accepts any of the type's extensions in any case", jpeg, "Photo.JPG", "Photo.JPG"},
        {"an extension of another type does not count", gdoc, "Budget.pdf", "Budget.pdf.gdoc"},
        {"a type without an extension leaves the name", ContentType::folder(), "Photos", "Photos"},
        {"a dynamic mime type has no extension", *ContentType::fromMimeType("application/internal.trash"), "Trash",
         "Trash"},
        {"a trailing dot is no extension", gdoc, "Budget.", "Budget..gdoc"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.type.appendingPathExtension(row.input), row.expected) << row.name;
    }
}

TEST(ContentType, LookupsFromManyThreadsAgree) {
    // Rows are typed on whatever thread builds them; enough distinct extensions that the
    // answer cache fills and is emptied while other threads read it.
    const QStringList mimeTypes{"image/png", "application/pdf", "text/plain", "application/internal.trash", "video/mp4"};
    // The expected answers are computed once before any worker starts, so every worker compares
    // against the same fixed values.
    std::vector<ContentType> expected;
    for (const QString& mimeType : mimeTypes) {
        expected.push_back(*ContentType::fromMimeType(mimeType));
    }
    constexpr int kThreads = 4;
    // One counter per thread, so no two workers write the same element; the counters are summed
    // only after every join.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // 1100 iterations on each of 4 threads, each iteration with a new extension, gives
            // 4400 distinct dynamic lookups racing the repeated MIME lookups.
            for (int i = 0; i < 1100; ++i) {
                const qsizetype row = i % mimeTypes.size();
                if (*ContentType::fromMimeType(mimeTypes[row]) != expected[row]) {
                    ++mismatches[t];
                }
                // Names like x2y517 are unique per thread and iteration, so each lookup makes a
                // new dynamic type, which must report back the same extension.
                const QString extension = QStringLiteral("x%1y%2").arg(t).arg(i);
                const std::optional<ContentType> dynamic = ContentType::fromFilenameExtension(extension);
                if (!dynamic || dynamic->preferredFilenameExtension() != extension) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::accumulate(mismatches.begin(), mismatches.end(), 0), 0);
}
