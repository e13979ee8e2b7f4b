/*
 * A thin shell that fixes the large layout's limits and passes them, with the entry, to the shared
 * list view.
 */
#pragma once
// The large widget: up to seven rows of 45.

#include "widget/GDocsTovraMediumLargeView.h"

#include <QVBoxLayout>

class GDocsTovraLargeView : public QWidget {
public:
    static constexpr int maxItem = 7;
    static constexpr int cellHeight = 45;

    explicit GDocsTovraLargeView(const SimpleEntry& entry, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Zero margins let the list view fill this shell.
        layout->addWidget(new GDocsTovraMediumLargeView(entry, maxItem, cellHeight, this));
    }
};
