#pragma once
// Owner of the preview panel: makes it on the first item, centred and floating, replaces its
// content on later items, fades it out or closes it, and ends the helper shortly after the
// panel closes, whichever way it closed. Main thread only.

#include "app/core/handover/QuickViewGoogleItem.h"
#include "quicklook/PreviewWebContext.h"
#include "quicklook/QLPanel.h"
#include "quicklook/QuickLookPreviewPanelContentItemModel.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QuickLookPreviewPanelWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr int kFloatingLevel = 3;
    static constexpr int kNormalLevel = 0;

    explicit QuickLookPreviewPanelWindowController(QObject* parent = nullptr);
    ~QuickLookPreviewPanelWindowController() override;

    QLPanel* window() const { return m_window; }
    QuickLookPreviewPanelContentItemModel* contentModel() const { return m_contentModel; }

    // Both run one main-thread turn later; update does nothing without a panel.
    void show(const QuickViewGoogleItem& item);
    void update(const QuickViewGoogleItem& item);
    void present(const QuickViewGoogleItem& item);
    void fadeOutAndClose();
    void close();
    // Opens the item's web view link (not its preview) in the chosen browser, else the user's
    // default one, a main-thread turn later; the panel stays.
    void openInBrowser();
    // The same for any web address; nothing for other schemes.
    void openLink(const QUrl& url);

    void setLevel(int level);
    // The panel's level; kNormalLevel without a panel.
    int level() const;

    // Injectable for tests: the fade's length, the delay before ending, how the helper ends.
    int fadeDurationMs = 200;
    int terminateDelayMs = 10;
    std::function<void()> terminate;
    // What the preview's requests may reach, the token they carry and how long a page may take;
    // set before the panel is made. Links to elsewhere go to openLink().
    PreviewWebContext webContext;

private:
    void windowWillClose();

    QPointer<QLPanel> m_window;
    QuickLookPreviewPanelContentItemModel* m_contentModel = nullptr;
};
