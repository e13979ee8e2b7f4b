#pragma once
// The entries a provider gives for a widget and when the host asks for the next timeline.

#include "platform/widgetkit/TimelineEntry.h"

#include <QDateTime>
#include <QList>
#include <memory>

namespace platform::widgetkit {

class TimelineReloadPolicy {
public:
    enum class Kind { atEnd, after, never };

    // Once the last entry's date has passed.
    static TimelineReloadPolicy atEnd() { return TimelineReloadPolicy(Kind::atEnd, {}); }
    static TimelineReloadPolicy after(const QDateTime& date) { return TimelineReloadPolicy(Kind::after, date); }
    // Only when the widget's kind is reloaded.
    static TimelineReloadPolicy never() { return TimelineReloadPolicy(Kind::never, {}); }

    Kind kind() const { return m_kind; }
    const QDateTime& date() const { return m_date; }

private:
    TimelineReloadPolicy(Kind kind, QDateTime date) : m_kind(kind), m_date(std::move(date)) {}
    Kind m_kind;
    QDateTime m_date;
};

class Timeline {
public:
    Timeline(QList<std::shared_ptr<const TimelineEntry>> entries_, TimelineReloadPolicy policy_)
        : entries(std::move(entries_)), policy(std::move(policy_))
    {
    }

    QList<std::shared_ptr<const TimelineEntry>> entries;  // in date order
    TimelineReloadPolicy policy;
};

}  // namespace platform::widgetkit
