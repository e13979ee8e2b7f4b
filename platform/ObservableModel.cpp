/*
 * Defers the change signal through MainQueue, guarded by the model itself.
 */
#include "platform/ObservableModel.h"

#include "platform/MainQueue.h"

namespace platform {

void ObservableModel::notifyChangedLater()
{
    MainQueue::async(this, [this] { emit changed(); });
}

}  // namespace platform
