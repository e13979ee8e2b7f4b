#pragma once
// The widget's timeline entry: its date, the configuration it was built for and the items.
// Absent data: no account signed in; empty: nothing to show.

#include "widget/intent/ConfigurationIntent.h"

#include "datalayer/KQProviderItem.h"
#include "platform/widgetkit/TimelineEntry.h"

#include <QList>
#include <optional>

class SimpleEntry : public platform::widgetkit::TimelineEntry {
public:
    SimpleEntry(QDateTime date_, ConfigurationIntent configuration_, std::optional<QList<KQProviderItem>> data_)
        : TimelineEntry(std::move(date_)), configuration(std::move(configuration_)), data(std::move(data_))
    {
    }

    ConfigurationIntent configuration;
    std::optional<QList<KQProviderItem>> data;
};
