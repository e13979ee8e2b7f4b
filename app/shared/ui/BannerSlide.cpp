#include "app/shared/ui/BannerSlide.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

constexpr const char* kAlertName = "bannerAlert";

QAccessibleInterface* accessibleAlert(const QString& className, QObject* object)
{
    // The banner's own class only, not each class it derives from.
    if (object->objectName() == QLatin1String(kAlertName) && object->isWidgetType() &&
        object->metaObject()->className() == className)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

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

void makeAlert(QWidget* banner)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleAlert);
        return true;
    }();
    Q_UNUSED(installed);
    banner->setObjectName(QLatin1String(kAlertName));
}

void announce(QWidget* banner, const QString& text)
{
    banner->setAccessibleName(text);
    QAccessibleEvent alert(banner, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace BannerSlide
