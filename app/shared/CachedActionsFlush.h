#pragma once
// Sends the item actions that accounts still hold in their batch, then keeps the accounts'
// managers alive until Drive has answered them or the time is up, so that releasing a
// manager (at sign-out, at quit) never drops a change the user has already seen.

#include <QList>
#include <functional>
#include <memory>

class GDatabaseManager;

// Main thread. `done` runs once on the main thread, after the managers have been released
// by this function (other owners may still hold them).
void flushCachedActions(QList<std::shared_ptr<GDatabaseManager>> managers, int timeoutMs, std::function<void()> done);
