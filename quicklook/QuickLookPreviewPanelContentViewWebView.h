#pragma once
// The page area of the panel: while the model has a preview address, the web view with the
// loading spinner over it; without one, nothing. Main thread only.

#include "quicklook/PreviewWebContext.h"
#include "quicklook/QuickLookProgressView.h"
#include "quicklook/SwiftUIWebView.h"

#include <QPointer>
#include <QWidget>

class QuickLookPreviewPanelContentItemModel;

class QuickLookPreviewPanelContentViewWebView : public QWidget {
    Q_OBJECT

public:
    QuickLookPreviewPanelContentViewWebView(QuickLookPreviewPanelContentItemModel* model, PreviewWebContext context,
                                            QWidget* parent = nullptr);

    SwiftUIWebView* webView() const { return m_webView; }
    QuickLookProgressView* progressView() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QPointer<QuickLookPreviewPanelContentItemModel> m_model;
    PreviewWebContext m_context;
    QPointer<SwiftUIWebView> m_webView;
    QPointer<QuickLookProgressView> m_progress;
};
