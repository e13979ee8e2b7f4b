/*
 * Builds the list view's coordinator and table for the page model. The coordinator configures the
 * table first; the header then gets a fixed layout: interactive sections, no stretched last
 * column, and each column's starting width from the data source's column descriptions.
 */
#include "app/browser/ui/TableViewNS.h"

#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"

#include <QHeaderView>

CoordinatorTVS* TableViewNS::makeCoordinator(QObject* parent) const
{
    return new CoordinatorTVS(collectionViewPageModel, parent);
}

KQNSTableView* TableViewNS::makeNSView(CoordinatorTVS* coordinator, QWidget* parent) const
{
    auto* table = new KQNSTableView(parent);
    coordinator->configureTableView(table);
    QHeaderView* header = table->horizontalHeader();
    // Without stretching, widths change only by the user's drags or the calls below.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // QHeaderView limits every column alike; each column's own limits are kept here.
    header->setMinimumSectionSize(KQTableViewDiffableDataSource::column(KQTableViewDiffableDataSource::kind).minimumWidth);
    // The header's shared bounds come from the kind column's minimum and the name column's
    // maximum; each column's own narrower limits are kept by the handler below.
    header->setMaximumSectionSize(KQTableViewDiffableDataSource::column(KQTableViewDiffableDataSource::name).maximumWidth);
    for (int position = 0; position < KQTableViewDiffableDataSource::columnCount; ++position)
        header->resizeSection(position, KQTableViewDiffableDataSource::column(position).width);
    // A drag outside a column's limits is undone after the fact: with a minimum of 60, a drag to
    // 40 resizes the section to 60. That emits sectionResized again with 60, which is within
    // bounds, so nothing more happens.
    QObject::connect(header, &QHeaderView::sectionResized, header, [header](int position, int, int width) {
        const auto& column = KQTableViewDiffableDataSource::column(position);
        const int clamped = qBound(column.minimumWidth, width, column.maximumWidth);
        if (clamped != width)
            header->resizeSection(position, clamped);
    });
    return table;
}
