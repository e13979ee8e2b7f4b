#pragma once
// The preview's web view: a page of its own off-the-record profile (no cache, cookies or
// content on disk), its requests through HttpProxyHandler, a transparent background, no
// downloads, new windows or file URLs. Its frames stay on the hosts the rule lets it show, and
// no frame follows a redirect off the token origins (the token would go along); a link the
// user follows elsewhere goes to the context's opener. Announces each load's start and end
// (finished, failed or timed out). Owned by SwiftUIWebView. Main thread only.

#include "quicklook/PreviewWebContext.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

class HttpProxyHandler;
class QWebEngineProfile;

class QLWebView : public QWebEngineView {
    Q_OBJECT

public:
    QLWebView(const QUrl& url, PreviewWebContext context, QWidget* parent = nullptr);
    ~QLWebView() override;

    // Picks how web views draw where there is no OpenGL; once, after the application object
    // and before the first web view.
    static void chooseRendering();

    // Loads `url` a main-thread turn later, unless it is the one last asked for; blanks the page
    // on show first. A URL off the token origins loads nothing.
    void reloadIfNeeded(const QUrl& url);
    // The URL last asked for.
    QUrl requestedURL() const { return m_requested; }
    bool isLoading() const { return m_loading; }

private:
    void startLoading(const QUrl& url, quint64 generation);
    void endLoading();
    bool acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);

    PreviewWebContext m_context;
    // Destroyed in this order, the page before the profile it belongs to.
    std::unique_ptr<HttpProxyHandler> m_interceptor;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    QTimer m_timeout;
    QUrl m_requested;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_started = false;
    bool m_hasPage = false;
};
