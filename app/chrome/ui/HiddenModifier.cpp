/*
 * Ties a widget's visibility to a predicate, evaluated once now and again on each changed signal
 * of the given models.
 */
#include "app/chrome/ui/HiddenModifier.h"

#include "platform/ObservableModel.h"

#include <QWidget>

void HiddenModifier::follow(QWidget* item, std::function<bool()> isVisible,
                            const QList<platform::ObservableModel*>& sources)
{
    auto apply = [item, isVisible = std::move(isVisible)] {
        const bool visible = isVisible();
        // isHidden equal to visible means the current state differs from the wanted one.
        if (item->isHidden() == visible)
            item->setVisible(visible);
    };
    apply();
    for (platform::ObservableModel* source : sources)
        QObject::connect(source, &platform::ObservableModel::changed, item, apply);
}
