/*
 * Tests the hand-over record and channel without starting any process. QuickViewItem builds the
 * record the main application writes, QuickViewGoogleItem decodes it on the reading side, and
 * Encrypter seals and opens its text under a SealedBox key. QuickLookChannel builds and parses the
 * first line, which carries the key and the sender, and its LineReader splits the input into
 * lines. Table rows feed well-formed and malformed inputs through each reader and check which ones
 * are accepted.
 */
#include "app/core/handover/Encrypter.h"
#include "app/core/handover/QuickLookChannel.h"
#include "app/core/handover/QuickViewGoogleItem.h"
#include "app/core/handover/QuickViewItem.h"
#include "platform/SealedBox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QJsonObject objectOf(const QByteArray& json)
{
    // Malformed JSON gives a null document, whose object() is empty, so a bad record fails the key
    // checks.
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

TEST(HandOverRecordTest, TheRecordCarriesTheSixKeysAndANewIdEachTime)
{
    const QuickViewItem withBrowser =
        QuickViewItem::make("file-1", "https://drive.google.com/file/d/file-1/view?usp=drivesdk", "Budget",
                            QString("org.example.browser"), "token-1");
    const QJsonObject object = objectOf(withBrowser.toJson());
    // keys() comes back sorted, so the expected list is alphabetical.
    EXPECT_EQ(object.keys(), QStringList({"accessToken", "browserIdentifier", "filenameNoExt", "id", "itemIdentifier",
                                          "webViewLink"}));
    // The id must be an uppercase hex UUID in 8-4-4-4-12 groups.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(object.value("id").toString())
                    .hasMatch());

    const QJsonObject withoutBrowser = objectOf(QuickViewItem::make("file-1", "link", "Budget", std::nullopt, "").toJson());
    EXPECT_FALSE(withoutBrowser.contains("browserIdentifier")) << "no browser: no key at all";
    EXPECT_EQ(withoutBrowser.value("accessToken"), QJsonValue("")) << "no token: the empty string";

    QuickViewItem again = QuickViewItem::make("file-1", "https://drive.google.com/file/d/file-1/view?usp=drivesdk",
                                              "Budget", QString("org.example.browser"), "token-1");
    EXPECT_NE(again.id, withBrowser.id);
    // With the id copied over, equality compares only the other fields.
    again.id = withBrowser.id;
    EXPECT_EQ(again, withBrowser) << "two records of one file differ in the id only";

    // What the main application writes, the helper reads.
    const auto read = QuickViewGoogleItem::decode(withBrowser.toJson());
    // decode must return the same id, browser and token that toJson wrote.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, withBrowser.id);
    EXPECT_EQ(read->browserIdentifier, withBrowser.browserIdentifier);
    EXPECT_EQ(read->accessToken, "token-1");
}

TEST(HandOverRecordTest, TheReaderRefusesAnythingButTheRecordsShape)
{
    // base is left unclosed so that each row can append another key or just the closing brace.
    const QByteArray base = R"({"id":"I","itemIdentifier":"F","webViewLink":"L","filenameNoExt":"N","accessToken":"T")";
    struct Row {
        const char* name;
        QByteArray json;
        bool decodes;
        std::optional<QString> browser;
    };
    // A missing or null browser both decode to none, and unknown keys are ignored. A known key of
    // the wrong type, a missing id, or anything but an object refuses the record.
    const std::vector<Row> rows = {
        {"no browser", base + "}", true, std::nullopt},
        {"null browser", base + R"(,"browserIdentifier":null})", true, std::nullopt},
        {"a browser", base + R"(,"browserIdentifier":"B"})", true, QString("B")},
        {"an unknown key is ignored", base + R"(,"extra":[1,2]})", true, std::nullopt},
        {"a browser of another type", base + R"(,"browserIdentifier":3})", false, std::nullopt},
        {"no id", R"({"itemIdentifier":"F","webViewLink":"L","filenameNoExt":"N","accessToken":"T"})", false, std::nullopt},
        {"a token of another type", R"({"id":"I","itemIdentifier":"F","webViewLink":"L","filenameNoExt":"N","accessToken":1})",
         false, std::nullopt},
        {"an array", "[" + base + "}]", false, std::nullopt},
        {"a string", R"("record")", false, std::nullopt},
        {"not JSON", "record", false, std::nullopt},
        {"nothing", "", false, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto item = QuickViewGoogleItem::decode(row.json);
        // ASSERT, so a row that decodes when it should not stops before its browser is read.
        ASSERT_EQ(item.has_value(), row.decodes) << row.name;
        if (item) {
            EXPECT_EQ(item->browserIdentifier, row.browser) << row.name;
        }
    }
}

TEST(HandOverRecordTest, TheSealedRecordOpensOnlyAsUtf8UnderItsKey)
{
    const QByteArray key = platform::SealedBox::makeKey();
    const QString text = QString::fromUtf8(QuickViewItem::make("f", "l", "Résumé", std::nullopt, "t").toJson());
    const auto box = Encrypter::encrypt(text, key);
    ASSERT_TRUE(box);
    // Sealing adds a fixed 28 bytes to the UTF-8 text. "Résumé" makes the UTF-8 length differ from
    // the QString length, so the check uses bytes.
    EXPECT_EQ(box->size(), text.toUtf8().size() + 28);
    EXPECT_EQ(Encrypter::decrypt(*box, key), text);
    EXPECT_FALSE(Encrypter::decrypt(*box, platform::SealedBox::makeKey()));
    // One byte fewer than that overhead cannot be a box at all.
    EXPECT_FALSE(Encrypter::decrypt(box->left(27), key));
    const auto notUtf8 = platform::SealedBox::seal(QByteArray("\xff\xfe record"), key);
    EXPECT_FALSE(Encrypter::decrypt(*notUtf8, key)) << "bytes that are not UTF-8 give no text";
    // A key one byte shorter than makeKey's is refused.
    EXPECT_FALSE(Encrypter::encrypt(text, key.left(31)));
}

TEST(HandOverRecordTest, TheChannelTakesOnlyAWellFormedFirstMessage)
{
    const QByteArray key = platform::SealedBox::makeKey();
    const QByteArray hello = QuickLookChannel::helloMessage(key, ":1.42");
    // The hello is one line ending in a newline; parseHello takes it with the newline removed.
    ASSERT_TRUE(hello.endsWith('\n'));
    const auto parsed = QuickLookChannel::parseHello(hello.chopped(1));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, key);
    EXPECT_EQ(parsed->sender, ":1.42");

    struct Row {
        const char* name;
        QByteArray line;
    };
    const QByteArray key64 = key.toBase64();
    // Each row breaks one rule of the hello: the key must be Base64 of full length, the sender a
    // non-empty bus name, and no other key may appear.
    const std::vector<Row> refused = {
        {"a short key", R"({"key":")" + key.left(16).toBase64() + R"(","sender":":1.42"})"},
        {"a key that is not Base64", R"({"key":"!!)" + key64 + R"(","sender":":1.42"})"},
        {"no sender", R"({"key":")" + key64 + R"("})"},
        {"an empty sender", R"({"key":")" + key64 + R"(","sender":""})"},
        {"a sender that is no bus name", R"({"key":")" + key64 + R"(","sender":"a b"})"},
        {"a further key", R"({"key":")" + key64 + R"(","sender":":1.42","x":1})"},
        {"a URL first", "com.quandelmorrix.quicklook:action?open"},
        {"nothing", ""},
    };
    for (const Row& row : refused)
        EXPECT_FALSE(QuickLookChannel::parseHello(row.line)) << row.name;

    // A line is returned only once its newline has arrived; the rest stays buffered for the next
    // append.
    QuickLookChannel::LineReader reader;
    ASSERT_TRUE(reader.append("one\ntw"));
    EXPECT_EQ(reader.takeLine(), QByteArray("one"));
    EXPECT_FALSE(reader.takeLine());
    ASSERT_TRUE(reader.append("o\n"));
    EXPECT_EQ(reader.takeLine(), QByteArray("two"));
    // One byte over kMaximumLineLength, with no newline, is refused when appended.
    EXPECT_FALSE(reader.append(QByteArray(QuickLookChannel::kMaximumLineLength + 1, 'x')))
        << "an endless line is malformed, not buffered";
}
