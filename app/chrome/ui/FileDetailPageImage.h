#pragma once
// The inspector's preview: up to three icons of the selection stacked back to front, the
// first upright, the second and third turned by +10 and -10 degrees about their centres.
// Pixmaps are made at the drawn size and the screen's pixel ratio, once per selection or size.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QWidget>

class FileDetailPageImage : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconWidth = 320;

    explicit FileDetailPageImage(QWidget* parent = nullptr);

    // Front first; at most three are drawn.
    void setIcons(QList<QIcon> icons);
    const QList<QIcon>& icons() const { return icons_; }
    // The turn of the icon at `position`, in degrees.
    static double rotation(qsizetype position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QIcon> icons_;
    QList<QPixmap> pixmaps_;
    QSize pixmapSize_;
    qreal pixmapRatio_ = 0;
};
