/*
 * Ties a widget's enabled state and faded look to a predicate. The apply step runs once at once,
 * then again on each changed signal from every source. The item is the connection context, so the
 * connections end when the item is destroyed.
 */
#include "app/chrome/ui/DisabledModifier.h"

#include "platform/ObservableModel.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

void DisabledModifier::follow(QWidget* item, std::function<bool()> isDisabled,
                              const QList<platform::ObservableModel*>& sources)
{
    auto apply = [item, isDisabled = std::move(isDisabled)] {
        const bool disabled = isDisabled();
        item->setEnabled(!disabled);
        // An effect is made only when the item has none, so repeated disabled notices don't stack
        // effects. Enabling again removes whatever effect the item carries.
        if (disabled && !item->graphicsEffect()) {
            auto* effect = new QGraphicsOpacityEffect(item);
            effect->setOpacity(disabledOpacity);
            item->setGraphicsEffect(effect);
        } else if (!disabled && item->graphicsEffect()) {
            item->setGraphicsEffect(nullptr);
        }
    };
    apply();
    for (platform::ObservableModel* source : sources)
        QObject::connect(source, &platform::ObservableModel::changed, item, apply);
}
