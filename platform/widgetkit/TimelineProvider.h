#pragma once
// What a widget gives its host: a placeholder while nothing else is known, a snapshot for a
// widget just added, and timelines. The host calls it on the main thread; the snapshot and
// timeline completions may run on any thread, once each.

#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetFamily.h"

#include "platform/intents/INIntent.h"

#include <QSize>
#include <functional>
#include <memory>

namespace platform::widgetkit {

struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemMedium;
    QSize displaySize;
};

class TimelineProvider {
public:
    using Entry = std::shared_ptr<const TimelineEntry>;

    virtual ~TimelineProvider() = default;

    virtual Entry placeholder(const TimelineProviderContext& context) = 0;
    virtual void getSnapshot(const intents::INIntent& configuration, const TimelineProviderContext& context,
                             std::function<void(Entry)> completion) = 0;
    virtual void getTimeline(const intents::INIntent& configuration, const TimelineProviderContext& context,
                             std::function<void(Timeline)> completion) = 0;
};

}  // namespace platform::widgetkit
