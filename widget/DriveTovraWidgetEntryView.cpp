/*
 * Wraps one entry's view for the host and picks the three-row or seven-row list view by family.
 */
#include "widget/DriveTovraWidgetEntryView.h"

#include "widget/GDocsTovraLargeView.h"
#include "widget/GDocsTovraMediumView.h"

#include <QVBoxLayout>

DriveTovraWidgetEntryView::DriveTovraWidgetEntryView(SimpleEntry entry_, platform::widgetkit::WidgetFamily family_,
                                                     QWidget* parent)
    : QWidget(parent), family(family_), entry(std::move(entry_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Families other than medium and large leave the layout empty, so nothing is drawn; body()
    // offers only these two.
    switch (family) {
    case platform::widgetkit::WidgetFamily::systemMedium:
        layout->addWidget(new GDocsTovraMediumView(entry, this));
        break;
    case platform::widgetkit::WidgetFamily::systemLarge:
        layout->addWidget(new GDocsTovraLargeView(entry, this));
        break;
    default:
        break;
    }
}
