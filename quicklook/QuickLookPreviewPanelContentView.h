#pragma once
// The panel's whole content: the translucent background, the top row with the toolbar, and
// below it the 800 by 800 page area with rounded corners and a 6-point margin. Follows the
// content model: the title and the browser's name are the item's, empty without one.
// Main thread only.

#include "quicklook/PreviewWebContext.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QuickLookPreviewPanelContentItemModel;
class QuickLookPreviewPanelContentViewWebView;
class QuickLookPreviewPaneltoolbar;
class VisualEffectView;

class QuickLookPreviewPanelContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPageSize = 800;
    static constexpr int kPageMargin = 6;
    static constexpr int kTopRowHeight = 28;

    QuickLookPreviewPanelContentView(QuickLookPreviewPanelContentItemModel* model, PreviewWebContext context,
                                     std::function<void()> actionClose, std::function<void()> actionOpenInBrowser,
                                     QWidget* parent = nullptr);

    QuickLookPreviewPaneltoolbar* toolbar() const { return m_toolbar; }
    QuickLookPreviewPanelContentViewWebView* page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QPointer<QuickLookPreviewPanelContentItemModel> m_model;
    VisualEffectView* m_background = nullptr;
    QuickLookPreviewPaneltoolbar* m_toolbar = nullptr;
    QuickLookPreviewPanelContentViewWebView* m_page = nullptr;
};
