#pragma once
// The widget's list: in the entry's appearance, on the scheme's background, 8 in from the
// window's edges, either "No user available" (no data), "No files" (empty data) or the first
// `maxItem` files as rows at most `cellHeight` high, 4 apart, at the top when there are
// fewer than `maxItem`.

#include "widget/SimpleEntry.h"

#include <QWidget>

class GDocsTovraMediumLargeView : public QWidget {
public:
    GDocsTovraMediumLargeView(SimpleEntry entry, int maxItem, int cellHeight, QWidget* parent = nullptr);

    const SimpleEntry entry;
    const int maxItem;
    const int cellHeight;
};
