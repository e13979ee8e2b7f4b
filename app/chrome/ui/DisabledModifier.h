#pragma once
// Greys a toolbar item out while its model says so: disabled (an item disabled further up
// stays disabled) and drawn at 0.7 opacity. Main thread only.

#include <QList>

#include <functional>

class QWidget;
namespace platform {
class ObservableModel;
}

class DisabledModifier {
public:
    static constexpr double disabledOpacity = 0.7;

    // Applies `isDisabled` now and whenever one of `sources` announces.
    static void follow(QWidget* item, std::function<bool()> isDisabled, const QList<platform::ObservableModel*>& sources);
};
