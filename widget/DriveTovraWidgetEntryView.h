#pragma once
// The view of one entry: the icon and name of each of the first items (three in the medium
// family, seven in the large), or "No user available" without data and "No files" with none.
// Made anew by the host for every entry shown.

#include "widget/SimpleEntry.h"

#include "platform/widgetkit/WidgetFamily.h"

#include <QWidget>

class DriveTovraWidgetEntryView : public QWidget {
public:
    DriveTovraWidgetEntryView(SimpleEntry entry, platform::widgetkit::WidgetFamily family, QWidget* parent = nullptr);

    // Rows shown at most, and their height, per family.
    static int maxItem(platform::widgetkit::WidgetFamily family);
    static int cellHeight(platform::widgetkit::WidgetFamily family);

    const SimpleEntry entry;
    const platform::widgetkit::WidgetFamily family;

protected:
    void paintEvent(QPaintEvent* event) override;
};
