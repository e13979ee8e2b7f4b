/*
 * Gives screen readers an application root that lists top-level windows, including a popup only
 * while it is visible, and presents the plain QWidget named "settingsWindow" as a dialog. install
 * registers factory once. The factory returns an AccessibleApplication for qApp, whose children
 * are rebuilt from the top-level widget list on every query, so child indices shift as popups open
 * and close.
 */
#include "app/core/ui/AccessibleWindows.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

namespace {

class AccessibleApplication : public QAccessibleObject {
public:
    AccessibleApplication() : QAccessibleObject(qApp) {}

    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    int childCount() const override { return int(windows().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A child that is not among the listed windows gets -1, the same answer as a null child.
        return child ? int(windows().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QObjectList shown = windows();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    // An open popup counts as focused before the active window, so a context menu is reported as
    // the focus while it shows.
    QAccessibleInterface* focusChild() const override
    {
        QWidget* active = QApplication::activePopupWidget();
        if (!active)
            active = QApplication::activeWindow();
        return active ? QAccessible::queryAccessibleInterface(active) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QGuiApplication::applicationDisplayName();
        if (t == QAccessible::Description)
            return QCoreApplication::applicationFilePath();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    // The desktop widget and hidden popups are left out, while hidden windows of other types stay
    // in the list.
    static QObjectList windows()
    {
        QObjectList list;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = widget->windowType();
            if (type == Qt::Desktop || (type == Qt::Popup && !widget->isVisible()))
                continue;
            list << widget;
        }
        return list;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Any other object that is not the Settings widget gets null, which leaves it to Qt's default
    // interfaces.
    if (object == qApp)
        return new AccessibleApplication;
    // Only the class itself, not each class it derives from.
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("settingsWindow") &&
        object->metaObject()->className() == className)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

}  // namespace

namespace AccessibleWindows {

void install()
{
    // The static flag makes repeated calls a no-op, so the factory is registered only once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

}  // namespace AccessibleWindows
