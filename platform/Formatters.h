#pragma once
// The size and date texts the rows show, and the fixed date text of the Recent query.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace platform {

class Formatters {
public:
    // A byte count in units of 1024 with the unit names KB, MB, GB, TB, PB, EB: "Zero KB"
    // for 0, "1 byte" and "N bytes" below 1 KB, whole numbers of KB, one decimal for MB and
    // two from GB on, rounded half away from zero, trailing zeros dropped ("1 MB",
    // "1.5 MB"); a value that rounds up to 1024 of a unit is written in the next one.
    // Numbers use the locale's digits and separators ("1,023 bytes").
    static QString byteCountText(qint64 bytes, const QLocale& locale = QLocale());

    // The medium date and the short time of `dateTime` in `zone`, e.g. "Dec 12, 2026, 1:51 PM"
    // in en_US. The medium date is the locale's long date without the weekday and with
    // abbreviated month names.
    static QString dateText(const QDateTime& dateTime, const QLocale& locale = QLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

    // Fourteen days before `now`, in GMT, as "yyyy-MM-dd'T'HH:00:00": minutes and seconds
    // always read zero.
    static QString recentDateText(const QDateTime& now = QDateTime::currentDateTimeUtc());

    static constexpr qint64 kRecentPeriodSeconds = 1'209'600;
};

}  // namespace platform
