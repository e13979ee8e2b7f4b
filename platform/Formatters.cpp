/*
 * Turns byte counts, dates and the Recent query's start time into text. The size path divides by
 * 1024 until the value fits a unit from kUnits, rounds to that unit's fraction digits and strips
 * trailing zeros. The date path derives a medium pattern from the locale's long one.
 */
#include "platform/Formatters.h"

#include <QRegularExpression>
#include <cmath>

namespace platform {

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

// Index 0 is KB, so the unit index is one less than the number of divisions by 1024 applied so
// far.
constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

double roundTo(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;  // std::round goes half away from zero
}

QString numberText(double value, int digits, const QLocale& locale) {
    QString text = locale.toString(value, 'f', digits);
    if (digits > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero)) text.chop(zero.size());
        // Example: 1.0 with one digit becomes "1." and then "1"; the loop stops at the point, so
        // "100.00" keeps its integer zeros and ends as "100".
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

// The locale's long date pattern made medium: no weekday, abbreviated month.
QString mediumDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy']*"));
    static const QRegularExpression trailing(QStringLiteral("[\\s,]+$"));
    // Example: "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMMM d, yyyy", then "MMM d, yyyy".
    pattern.remove(weekday);
    pattern.remove(trailing);  // a weekday written last leaves its separator behind
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

}  // namespace

QString Formatters::byteCountText(qint64 bytes, const QLocale& locale) {
    if (bytes == 0) return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing.
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    if (magnitude < 1024) {
        return sign + locale.toString(qulonglong(magnitude)) + (magnitude == 1 ? QStringLiteral(" byte")
                                                                                : QStringLiteral(" bytes"));
    }
    double value = double(magnitude) / 1024.0;
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    double rounded = roundTo(value, kUnits[unit].fractionDigits);
    // Example: 1,048,575 bytes is 1023.999 KB. It stays KB in the loop but rounds to 1024, so it
    // is redone in MB as 0.99999, rounded to one digit and written "1 MB".
    if (rounded >= 1024.0 && unit + 1 < std::size(kUnits)) {
        ++unit;
        rounded = roundTo(value / 1024.0, kUnits[unit].fractionDigits);
    }
    return sign + numberText(rounded, kUnits[unit].fractionDigits, locale) + QLatin1Char(' ') +
           QLatin1String(kUnits[unit].name);
}

QString Formatters::dateText(const QDateTime& dateTime, const QLocale& locale, const QTimeZone& zone) {
    // No date (a file never opened) reads as nothing, not as some day.
    if (!dateTime.isValid())
        return QString();
    const QDateTime local = dateTime.toTimeZone(zone);
    return locale.toString(local.date(), mediumDatePattern(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString Formatters::recentDateText(const QDateTime& now) {
    const QDateTime start = now.toUTC().addSecs(-kRecentPeriodSeconds);
    // The C locale writes ASCII digits and the proleptic Gregorian calendar whatever the user's.
    return QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd'T'HH:00:00"));
}

}  // namespace platform
