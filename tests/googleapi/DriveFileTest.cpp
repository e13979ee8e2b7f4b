// Reading Drive's resource fields: RFC 3339 times and int64-as-string values.

#include "googleapi/DriveFile.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Each row goes through parseRfc3339; a valid one must land on the same millisecond that Qt's
// ISODateWithMs reading gives.
TEST(DriveFileTest, Rfc3339TimesParseToTheSameInstantAsQt)
{
    struct Row {
        const char* text;
        bool valid;
    };
    // The valid rows cover fractions of 1, 3 and 6 digits, positive and negative offsets, an
    // instant before the epoch and a leap day; the invalid ones are Feb 29 in a common year, a
    // missing zone, a space separator, hour 25, an empty fraction, trailing text and an empty
    // string.
    const std::vector<Row> rows{
        {"2024-05-20T13:47:12Z", true},
        {"2024-05-20T13:47:12.123Z", true},
        {"2024-05-20T13:47:12.1Z", true},
        {"2024-05-20T13:47:12.123456Z", true},
        {"2024-05-20T13:47:12+05:30", true},
        {"2024-05-20T13:47:12.5-08:00", true},
        {"1969-12-31T23:59:59Z", true},
        {"2024-02-29T00:00:00Z", true},
        {"2023-02-29T00:00:00Z", false},
        {"2024-05-20T13:47:12", false},
        {"2024-05-20 13:47", false},
        {"2024-05-20T25:00:00Z", false},
        {"2024-05-20T13:47:12.Z", false},
        {"2024-05-20T13:47:12Zjunk", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QDateTime parsed = googleapi::parseRfc3339(QString::fromLatin1(row.text));
        EXPECT_EQ(parsed.isValid(), row.valid);
        if (row.valid) {
            // Qt is asked only for valid rows, so its own leniency on the invalid ones never
            // matters.
            QDateTime expected = QDateTime::fromString(QString::fromLatin1(row.text), Qt::ISODateWithMs);
            // Qt keeps only milliseconds of longer fractions too.
            EXPECT_EQ(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        }
    }
}

// Size is qint64's maximum, well past the 2^53 a double holds exactly, so the string must convert
// exactly.
TEST(DriveFileTest, Int64FieldsAcceptStringsAndRejectJunk)
{
    const auto file = googleapi::File::fromJson(
        QJsonDocument::fromJson(R"({"size":"9223372036854775807","version":"x12"})").object());
    EXPECT_EQ(file.size, std::numeric_limits<qint64>::max());
    // A leading non-digit in "x12" leaves version absent rather than 0 or 12.
    EXPECT_FALSE(file.version);

    const auto about = googleapi::About::fromJson(QJsonDocument::fromJson(
        R"({"storageQuota":{"limit":"16106127360","usage":"0"},"user":{"permissionId":"0123"}})").object());
    ASSERT_TRUE(about.storageQuota);
    // 16106127360 is beyond the 32-bit range.
    EXPECT_EQ(about.storageQuota->limit, 16106127360LL);
    EXPECT_EQ(about.storageQuota->usage, 0);
    // usageInDrive was not sent and stays absent rather than 0.
    EXPECT_FALSE(about.storageQuota->usageInDrive);
    // The permissionId "0123" stays a string, leading zero included.
    EXPECT_EQ(about.user->permissionId, "0123");
}

}  // namespace
