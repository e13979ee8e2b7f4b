#pragma once
// The sizes a widget comes in, with the names they are stored under.

#include <QSize>
#include <QString>
#include <optional>

namespace platform::widgetkit {

enum class WidgetFamily { systemMedium, systemLarge };

inline QString widgetFamilyName(WidgetFamily family)
{
    return family == WidgetFamily::systemLarge ? QStringLiteral("systemLarge") : QStringLiteral("systemMedium");
}

inline std::optional<WidgetFamily> widgetFamilyNamed(const QString& name)
{
    if (name == QLatin1String("systemMedium"))
        return WidgetFamily::systemMedium;
    if (name == QLatin1String("systemLarge"))
        return WidgetFamily::systemLarge;
    return std::nullopt;
}

// The window of a widget of this family, in device-independent pixels.
inline QSize widgetFamilySize(WidgetFamily family)
{
    return family == WidgetFamily::systemLarge ? QSize(330, 350) : QSize(330, 160);
}

}  // namespace platform::widgetkit
