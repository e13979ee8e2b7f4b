#include "app/shared/ui/BannerSlide.h"

#include <QPropertyAnimation>
#include <QWidget>

namespace BannerSlide {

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
