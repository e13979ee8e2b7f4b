#pragma once
// The calls the helper's hand-over makes into the preview: open an item, a changed selection,
// and the main application's focus, which sets the panel's level. Main thread only.

#include "app/core/handover/QuickViewGoogleItem.h"

#include <optional>

class KQQuickLookPreviewPanel {
public:
    static void open(const QuickViewGoogleItem& item);
    static void changeSelection(const std::optional<QuickViewGoogleItem>& item);
    static void mainDidFocus();
    static void mainLostFocus();
    // Nothing without a panel.
    static void setWindowLevel(int level);
};
