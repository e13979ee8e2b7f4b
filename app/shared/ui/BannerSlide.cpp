#include "app/shared/ui/BannerSlide.h"

#include <QPropertyAnimation>
#include <QWidget>

namespace BannerSlide {

QPropertyAnimation* make(QWidget* banner)
{
    auto* slide = new QPropertyAnimation(banner, "pos", banner);
    slide->setDuration(350);  // the platform's default animation
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    return slide;
}

void slide(QWidget* banner, QPropertyAnimation* slide, QObject* context, const QPoint& target, bool shown,
           bool animated)
{
    slide->stop();
    slide->disconnect(context);
    if (!animated) {
        banner->move(target);
        banner->setVisible(shown);
        return;
    }
    banner->show();
    QObject::connect(slide, &QPropertyAnimation::finished, context, [banner, shown] { banner->setVisible(shown); });
    slide->setStartValue(banner->pos());
    slide->setEndValue(target);
    slide->start();
}

}  // namespace BannerSlide
