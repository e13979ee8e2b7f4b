#pragma once
// The thin separator line of the window's pages: one point thick, across the page (the
// top edge of the page area) or down it (beside the inspector). Its opacity lets a page
// keep the line's place while hiding it.

#include <QWidget>

class ChromeDivider : public QWidget {
    Q_OBJECT

public:
    explicit ChromeDivider(Qt::Orientation orientation, double opacity = 1.0, QWidget* parent = nullptr);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
};
