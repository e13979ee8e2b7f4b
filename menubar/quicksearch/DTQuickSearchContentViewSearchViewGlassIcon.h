#pragma once
// The magnifying glass at the start of the search row: a 22-pixel symbol in a 28 × 28 slot.

#include <QWidget>

class DTQuickSearchContentViewSearchViewGlassIcon : public QWidget {
    Q_OBJECT

public:
    explicit DTQuickSearchContentViewSearchViewGlassIcon(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
