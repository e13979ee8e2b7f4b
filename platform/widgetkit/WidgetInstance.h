#pragma once
// One widget on the desktop as the host stores it: which kind and size, where, and its
// configuration. Stored as a JSON text each, so one damaged record spoils only itself.

#include "platform/widgetkit/WidgetFamily.h"

#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <optional>

namespace platform::widgetkit {

struct WidgetInstance {
    QString id;
    QString kind;
    WidgetFamily family = WidgetFamily::systemMedium;
    std::optional<QPoint> position;  // absent: the host places it
    QJsonObject configuration;

    QString toJsonText() const;
    // Absent when the text is not a JSON object or the id, kind or family is missing or of
    // the wrong type. A configuration that is not an object reads as empty; a position that
    // is not two integers as absent.
    static std::optional<WidgetInstance> fromJsonText(const QString& text);
};

}  // namespace platform::widgetkit
