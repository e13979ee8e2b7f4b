/*
 * Creates the web view and its spinner when the model first has an address, hands every new
 * address to that web view, and deletes both when the address goes, so the next address starts
 * afresh.
 */
#include "quicklook/QuickLookPreviewPanelContentViewWebView.h"

#include "quicklook/QuickLookPreviewPanelContentItemModel.h"
#include "quicklook/QuickLookProgressView.h"
#include "quicklook/SwiftUIWebView.h"

#include <utility>

QuickLookPreviewPanelContentViewWebView::QuickLookPreviewPanelContentViewWebView(
    QuickLookPreviewPanelContentItemModel* model, PreviewWebContext context, QWidget* parent)
    : QWidget(parent), m_model(model), m_context(std::move(context))
{
    connect(model, &platform::ObservableModel::changed, this, &QuickLookPreviewPanelContentViewWebView::follow);
    follow();
}

void QuickLookPreviewPanelContentViewWebView::follow()
{
    if (!m_model || !m_model->url()) {
        // The QPointers turn null on deletion, so the next address makes new widgets; deleting
        // null does nothing.
        delete m_webView;
        delete m_progress;
        return;
    }
    if (!m_webView) {
        m_webView = new SwiftUIWebView(m_context, this);
        m_webView->setGeometry(rect());
        m_webView->show();
        // Over the page, so it shows while the page is still blank.
        m_progress = new QuickLookProgressView(this);
        m_progress->setGeometry(rect());
    }
    m_webView->setUrl(*m_model->url());
}

void QuickLookPreviewPanelContentViewWebView::resizeEvent(QResizeEvent*)
{
    // Both cover the whole page area, set here and at creation.
    if (m_webView)
        m_webView->setGeometry(rect());
    if (m_progress)
        m_progress->setGeometry(rect());
}
