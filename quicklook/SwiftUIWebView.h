#pragma once
// Holds the panel's one preview web view: makes it for the first URL and hands it every later
// URL, so a new item reloads in place. Main thread only.

#include "quicklook/PreviewWebContext.h"

#include <QWidget>

class QLWebView;

class SwiftUIWebView : public QWidget {
    Q_OBJECT

public:
    explicit SwiftUIWebView(PreviewWebContext context, QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    QLWebView* webView() const { return m_webView; }

private:
    PreviewWebContext m_context;
    QLWebView* m_webView = nullptr;
};
