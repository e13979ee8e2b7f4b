#pragma once
// The declaration of one kind of widget: how its stored configuration is read, who provides
// its timelines, the view of an entry, its names and the families it comes in.

#include "platform/widgetkit/TimelineProvider.h"
#include "platform/widgetkit/WidgetFamily.h"

#include "platform/intents/INIntent.h"
#include "platform/intents/INIntentDefinition.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace platform::widgetkit {

struct WidgetConfiguration {
    QString kind;
    // The configuration intent from its stored form.
    std::function<intents::INIntent(const QJsonObject&)> intent = [](const QJsonObject& json) {
        return intents::INIntent(json);
    };
    // The parameters a user sets in the configuration dialog; none: the widget has no Edit.
    intents::INIntentDefinition intentDefinition;
    std::shared_ptr<TimelineProvider> provider;
    // A view of `entry` for a widget of `family`, made as a child of `parent`.
    std::function<QWidget*(const TimelineEntry& entry, WidgetFamily family, QWidget* parent)> content;
    QString configurationDisplayName;
    QString description;
    QList<WidgetFamily> supportedFamilies;
};

}  // namespace platform::widgetkit
