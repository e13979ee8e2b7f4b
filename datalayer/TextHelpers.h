#pragma once
// Texts the views show beside a row: display kinds, byte counts and dates, and the test
// a name the user gives an item must pass. Each call uses a formatter of its own, so they
// are safe from any thread.

#include <QDateTime>
#include <QString>

namespace TextHelpers {

// The kind a user reads for a type description or a Google-native extension ("gdoc" is
// "Google Docs", "symbolic link" is "Alias"); any other text is returned as it is.
QString googleKindConverter(const QString& text);

// A byte count in units of 1024 ("1.5 MB"), in the current locale.
QString toString(qint64 byteCount);

// A date with medium date and short time, in the current locale and time zone.
QString toString(const QDateTime& date);

// Whether `name` may become an item's name: not blank and without control characters
// (U+0000..U+001F, U+007F). Drive would keep a pasted line break, which the views show as a
// space and a download would write into a file name.
bool isAcceptableItemName(const QString& name);

}  // namespace TextHelpers
