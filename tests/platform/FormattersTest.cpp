/*
 * Pins Formatters output for byte counts, dates and the fixed earlier date. byteCountText is
 * checked in US English for unit choice, rounding and decimals, and once in German for the decimal
 * comma. dateText is checked for a medium date with a short time in a given zone, and
 * recentDateText for a moment fourteen days earlier, cut to the hour and written in GMT.
 */
#include "platform/Formatters.h"

#include <gtest/gtest.h>

using platform::Formatters;

TEST(Formatters, ByteCountText) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024;
    struct Case {
        const char* name;
        qint64 bytes;
        QString text;
    };
    // The cases fix the rules. Below 1 KB bytes are shown singly and grouped, kilobytes are whole,
    // megabytes keep one decimal, gigabytes two, and trailing zeros are dropped. E.g. 10 MB + 256
    // KB is 10.25 MB, shown as "10.3 MB", and the qint64 maximum, one byte short of 8 EB, shows as
    // "8 EB".
    const std::vector<Case> cases = {
        {"zero", 0, "Zero KB"},
        {"one byte", 1, "1 byte"},
        {"bytes below a kilobyte, grouped", 1023, "1,023 bytes"},
        {"one kilobyte", KB, "1 KB"},
        {"kilobytes are whole, half rounds up", KB + KB / 2, "2 KB"},
        {"just under a megabyte rounds into megabytes", MB - 1, "1 MB"},
        {"one and a half megabytes", MB + MB / 2, "1.5 MB"},
        {"megabytes keep one decimal", 10 * MB + MB / 4, "10.3 MB"},
        {"gigabytes keep two decimals", GB + GB / 4, "1.25 GB"},
        {"trailing zeros dropped", 2 * GB, "2 GB"},
        {"largest count", std::numeric_limits<qint64>::max(), "8 EB"},
        {"negative", -2048, "-2 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatters::byteCountText(c.bytes, english), c.text);
    }
    // Only the decimal separator follows the locale here: 1.5 MB becomes "1,5 MB".
    EXPECT_EQ(Formatters::byteCountText(MB + MB / 2, QLocale(QLocale::German, QLocale::Germany)), "1,5 MB");
}

TEST(Formatters, DateTextIsTheMediumDateAndShortTimeInTheZone) {
    const QDateTime moment(QDate(2026, 12, 12), QTime(13, 51, 40), Qt::UTC);
    QString text = Formatters::dateText(moment, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    text.replace(QChar(0x202F), ' ');  // newer locale data puts a narrow space before PM
    EXPECT_EQ(text, "Dec 12, 2026, 1:51 PM");
    const QString berlin =
        Formatters::dateText(moment, QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin"));
    EXPECT_TRUE(berlin.contains("2026")) << berlin.toStdString();
    // Berlin is one hour ahead of UTC in December, so 13:51 UTC shows as 14:51 there.
    EXPECT_TRUE(berlin.endsWith("14:51")) << berlin.toStdString();
}

TEST(Formatters, RecentDateTextIsFourteenDaysEarlierOnTheHourInGmt) {
    struct Case {
        const char* name;
        QDateTime now;
        QString text;
    };
    // The Tokyo case: UTC+9 turns 01:30 on 15 June into 16:30 on 14 June in GMT, and going back
    // fourteen days and cutting to the hour gives 31 May 16:00. The leap-day case goes back across
    // 29 February 2028 to the 25th.
    const std::vector<Case> cases = {
        {"minutes and seconds written as zero", QDateTime(QDate(2026, 12, 12), QTime(13, 51, 40), Qt::UTC),
         "2026-11-28T13:00:00"},
        {"across a year boundary", QDateTime(QDate(2027, 1, 5), QTime(0, 0, 1), Qt::UTC), "2026-12-22T00:00:00"},
        {"across a leap day", QDateTime(QDate(2028, 3, 10), QTime(23, 59, 59), Qt::UTC), "2028-02-25T23:00:00"},
        {"a local time is taken in GMT", QDateTime(QDate(2026, 6, 15), QTime(1, 30), QTimeZone("Asia/Tokyo")),
         "2026-05-31T16:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatters::recentDateText(c.now), c.text);
    }
}
