#pragma once
// What the browser views' key handlers ask of the view's coordinator: Space, Ctrl+Down,
// Ctrl+Up and Ctrl+Backspace; and Escape, which closes the preview while one is open.

#include "datalayer/KQProviderItem.h"

#include <QSet>

#include <functional>

class QKeyEvent;

class KQCVTVDelegate {
public:
    virtual ~KQCVTVDelegate() = default;

    virtual void quickLookSelection() = 0;
    virtual void openSelection() = 0;
    virtual void goBack() = 0;
    virtual void trashSelection() = 0;

    // Puts `items` back when the first is in the Trash, else moves them to the Trash.
    static void trashOrPutBack(const QSet<KQProviderItem>& items);

    // What `event` asks of `delegate`, if it is one of those keys; nothing for other keys.
    // The operation does nothing without a delegate.
    static std::function<void()> operationForKey(KQCVTVDelegate* delegate, const QKeyEvent& event);
};
