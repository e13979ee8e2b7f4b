#pragma once
// Binds a toolbar item's presence to its model flags: a hidden item takes no room, so the
// toolbar never needs an extension button of its own. Main thread only.

#include <QList>

#include <functional>

class QWidget;
namespace platform {
class ObservableModel;
}

class HiddenModifier {
public:
    // Shows `item` while `isVisible` holds, checked now and whenever one of `sources`
    // announces. The item is only shown or hidden when its state really changes.
    static void follow(QWidget* item, std::function<bool()> isVisible, const QList<platform::ObservableModel*>& sources);
};
