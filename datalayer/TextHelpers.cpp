/*
 * Turns item values into the texts the views show: kind names, byte counts and dates through the
 * platform formatters, plus a test of whether a name may be given to an item.
 */
#include "datalayer/TextHelpers.h"

#include "platform/Formatters.h"

#include <algorithm>

namespace TextHelpers {

QString googleKindConverter(const QString& text) {
    static const struct {
        QLatin1StringView text;
        QLatin1StringView kind;
    } kinds[] = {
        {QLatin1StringView("symbolic link"), QLatin1StringView("Alias")},
        {QLatin1StringView("folder"), QLatin1StringView("Folder")},
        {QLatin1StringView("gdoc"), QLatin1StringView("Google Docs")},
        {QLatin1StringView("gsheet"), QLatin1StringView("Google Sheets")},
        {QLatin1StringView("gform"), QLatin1StringView("Google Forms")},
        {QLatin1StringView("gslides"), QLatin1StringView("Google Slides")},
        {QLatin1StringView("gdraw"), QLatin1StringView("Google Drawings")},
        {QLatin1StringView("gjam"), QLatin1StringView("Google Jamboard")},
        {QLatin1StringView("gscript"), QLatin1StringView("Google Apps Script")},
        {QLatin1StringView("gsite"), QLatin1StringView("Google Sites")},
        {QLatin1StringView("gmap"), QLatin1StringView("Google My Maps")},
    };
    for (const auto& entry : kinds) {
        // Exact, case-sensitive match; unmatched text such as "pdf" or "GDoc" comes back
        // unchanged.
        if (text == entry.text) {
            return entry.kind;
        }
    }
    return text;
}

QString toString(qint64 byteCount) { return platform::Formatters::byteCountText(byteCount); }

QString toString(const QDateTime& date) { return platform::Formatters::dateText(date); }

bool isAcceptableItemName(const QString& name) {
    // Empty or whitespace-only names are refused; otherwise any C0 control character or DEL
    // refuses the name, so one holding a tab (0x09) fails.
    if (name.trimmed().isEmpty()) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

}  // namespace TextHelpers
