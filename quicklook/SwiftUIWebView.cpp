/*
 * Wraps one QLWebView in a zero-margin layout, creating it with the stored context on the first
 * setUrl and passing later URLs to its reloadIfNeeded.
 */
#include "quicklook/SwiftUIWebView.h"

#include "quicklook/QLWebView.h"

#include <QVBoxLayout>
#include <utility>

SwiftUIWebView::SwiftUIWebView(PreviewWebContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SwiftUIWebView::setUrl(const QUrl& url)
{
    if (m_webView) {
        m_webView->reloadIfNeeded(url);
        return;
    }
    m_webView = new QLWebView(url, m_context, this);
    layout()->addWidget(m_webView);
}
