#pragma once
// One state of a widget and the date from which it shows. Widgets derive their entries
// from it with what their views read.

#include <QDateTime>

namespace platform::widgetkit {

class TimelineEntry {
public:
    explicit TimelineEntry(QDateTime date_) : date(std::move(date_)) {}
    virtual ~TimelineEntry() = default;

    QDateTime date;
};

}  // namespace platform::widgetkit
