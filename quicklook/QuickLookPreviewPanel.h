#pragma once
// The helper's one preview: remembers the item on show and the access token, and decides
// whether a hand-over opens the panel, replaces its content or closes it. The file already on
// show closes it; a cleared selection closes it at once and ends the pending request a moment
// later, so a late selection cannot reopen it. One per process. Main thread only.

#include "app/core/handover/QuickViewGoogleItem.h"
#include "quicklook/QuickLookPreviewPanelWindowController.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QuickLookPreviewPanel : public QObject {
    Q_OBJECT

public:
    static QuickLookPreviewPanel& shared();
    explicit QuickLookPreviewPanel(QObject* parent = nullptr);

    void open(const QuickViewGoogleItem& item);
    void update(const QuickViewGoogleItem& item);
    void selectionChanged(const std::optional<QuickViewGoogleItem>& item);

    std::optional<QString> accessToken;
    QuickLookPreviewPanelWindowController* panelController() const { return m_panelController; }
    std::optional<QuickViewGoogleItem> item;
    bool isRequestedToOpen = false;
    QPointer<QTimer> timer;

    // Injectable for tests.
    int requestResetDelayMs = 10;

private:
    // Answers whether the item was the one on show (and so closed the panel).
    bool closeIfOnShow(const QuickViewGoogleItem& item);

    QuickLookPreviewPanelWindowController* m_panelController = nullptr;
};
