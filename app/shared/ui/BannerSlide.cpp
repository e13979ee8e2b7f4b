/*
 * Holds the helpers shared by banners that slide over a view. A "pos" animation moves each banner,
 * and slide reconnects the animation's end so only the latest slide decides visibility. Each
 * banner gets one BannerReach, made lazily as the banner's child and found again by object name.
 * It keeps the pointer reaching the banner while a Dismiss button is offered. Alerts work through
 * an accessibility factory installed once per process; it recognises a banner by its object name
 * and exact class.
 */
#include "app/shared/ui/BannerSlide.h"

#include "app/shared/AppStrings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QWidget>

namespace {

// The object name makeAlert gives a banner; the factory looks only for widgets with this name.
constexpr const char* kAlertName = "bannerAlert";

QAccessibleInterface* accessibleAlert(const QString& className, QObject* object)
{
    // The banner's own class only, not each class it derives from.
    if (object->objectName() == QLatin1String(kAlertName) && object->isWidgetType() &&
        object->metaObject()->className() == className)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    // Returning null leaves every other widget to Qt's other factories and its default interfaces.
    return nullptr;
}

// Keeps a view that is transparent to the pointer reachable over one banner: Qt skips a
// transparent widget with all its children, so the view is masked to the banner instead, and
// the mask follows the banner as it slides.
class BannerReach : public QObject {
public:
    static constexpr const char* name = "bannerReach";

    // Owned by the banner, so it is destroyed with it; filtering the banner's events lets the mask
    // follow its moves and resizes.
    BannerReach(QWidget* view, QWidget* banner) : QObject(banner), m_view(view), m_banner(banner)
    {
        setObjectName(QLatin1String(name));
        banner->installEventFilter(this);
    }

    void set(bool reachable, bool blocking)
    {
        m_reachable = reachable;
        m_blocking = blocking;
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            apply();
        // Returning false only observes the events; the banner still gets its moves and resizes.
        return false;
    }

private:
    // There are three states. When offered and not blocking, both the view and the banner take the
    // pointer, but the view is masked to the banner's rectangle, so clicks elsewhere reach the
    // page. When blocking, the view takes the pointer everywhere without a mask. When neither,
    // both let the pointer through.
    void apply()
    {
        m_banner->setAttribute(Qt::WA_TransparentForMouseEvents, !m_reachable);
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents, !(m_reachable || m_blocking));
        if (m_reachable && !m_blocking)
            m_view->setMask(QRegion(m_banner->geometry()));
        else
            m_view->clearMask();
    }

    QWidget* m_view;
    QWidget* m_banner;
    bool m_reachable = false;
    bool m_blocking = false;
};

}  // namespace

namespace BannerSlide {

QAbstractButton* addDismissButton(QWidget* banner)
{
    auto* button = new QPushButton(QString::fromUtf8(AppStrings::kDismissBanner), banner);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: 1px solid white; border-radius: 4px;"
                                         " padding: 2px 12px; }"));
    if (auto* column = qobject_cast<QBoxLayout*>(banner->layout()))
        column->addWidget(button, 0, Qt::AlignHCenter);
    button->hide();
    return button;
}

void offerDismiss(QWidget* view, QWidget* banner, QAbstractButton* button, bool offered, bool blocking)
{
    // Looking it up by name among direct children keeps one BannerReach per banner however often a
    // Dismiss button is offered; the cast relies on only BannerReach using that name.
    auto* reach = static_cast<BannerReach*>(
        banner->findChild<QObject*>(QLatin1String(BannerReach::name), Qt::FindDirectChildrenOnly));
    if (!reach)
        reach = new BannerReach(view, banner);
    button->setVisible(offered);
    reach->set(offered, blocking);
}

QPropertyAnimation* make(QWidget* banner)
{
    // Owned by the banner, so the animation goes with it.
    auto* slide = new QPropertyAnimation(banner, "pos", banner);
    slide->setDuration(350);  // the platform's default animation
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    return slide;
}

void slide(QWidget* banner, QPropertyAnimation* slide, QObject* context, const QPoint& target, bool shown,
           bool animated)
{
    slide->stop();
    // Dropping the context's earlier connections keeps an interrupted slide's end from hiding or
    // showing the banner after a newer slide has begun.
    slide->disconnect(context);
    if (!animated) {
        banner->move(target);
        banner->setVisible(shown);
        return;
    }
    // Visible throughout the movement even when sliding out; the finished handler hides it only at
    // the end.
    banner->show();
    QObject::connect(slide, &QPropertyAnimation::finished, context, [banner, shown] { banner->setVisible(shown); });
    // Starting from the current position lets a slide that interrupts another continue from where
    // the banner is.
    slide->setStartValue(banner->pos());
    slide->setEndValue(target);
    slide->start();
}

void makeAlert(QWidget* banner)
{
    // The static initialiser installs the factory once per process, however many banners are made.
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
    // An Alert event asks a screen reader to read out the accessible name just set.
    QAccessible::updateAccessibility(&alert);
}

}  // namespace BannerSlide
