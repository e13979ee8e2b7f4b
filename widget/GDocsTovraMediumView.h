/*
 * A thin shell that fixes the medium layout's limits and passes them, with the entry, to the
 * shared list view.
 */
#pragma once
// The medium widget: up to three rows of 46.

#include "widget/GDocsTovraMediumLargeView.h"

#include <QVBoxLayout>

class GDocsTovraMediumView : public QWidget {
public:
    static constexpr int maxItem = 3;
    static constexpr int cellHeight = 46;

    explicit GDocsTovraMediumView(const SimpleEntry& entry, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The list view does all the drawing; zero margins let it fill this shell.
        layout->addWidget(new GDocsTovraMediumLargeView(entry, maxItem, cellHeight, this));
    }
};
