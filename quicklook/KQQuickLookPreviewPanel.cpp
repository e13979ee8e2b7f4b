/*
 * Forwards the hand-over calls to the shared preview panel. open records the request and the
 * item's token before opening, a selection change is passed through as is, and the main
 * application's focus picks the floating or normal window level.
 */
#include "quicklook/KQQuickLookPreviewPanel.h"

#include "quicklook/QuickLookPreviewPanel.h"

void KQQuickLookPreviewPanel::open(const QuickViewGoogleItem& item)
{
    QuickLookPreviewPanel& panel = QuickLookPreviewPanel::shared();
    // The flag and token are set before open, so the load it starts reads this item's token.
    panel.isRequestedToOpen = true;
    panel.accessToken = item.accessToken;
    panel.open(item);
}

void KQQuickLookPreviewPanel::changeSelection(const std::optional<QuickViewGoogleItem>& item)
{
    QuickLookPreviewPanel::shared().selectionChanged(item);
}

void KQQuickLookPreviewPanel::mainDidFocus()
{
    setWindowLevel(QuickLookPreviewPanelWindowController::kFloatingLevel);
}

void KQQuickLookPreviewPanel::mainLostFocus()
{
    setWindowLevel(QuickLookPreviewPanelWindowController::kNormalLevel);
}

void KQQuickLookPreviewPanel::setWindowLevel(int level)
{
    QuickLookPreviewPanel::shared().panelController()->setLevel(level);
}
