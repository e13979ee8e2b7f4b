#pragma once
// The view of one entry, by family: the medium view (three rows) or the large view (seven
// rows); nothing for any other family. Made anew by the host for every entry shown.

#include "widget/SimpleEntry.h"

#include "platform/widgetkit/WidgetFamily.h"

#include <QWidget>

class DriveTovraWidgetEntryView : public QWidget {
public:
    DriveTovraWidgetEntryView(SimpleEntry entry, platform::widgetkit::WidgetFamily family, QWidget* parent = nullptr);

    const platform::widgetkit::WidgetFamily family;
    const SimpleEntry entry;
};
