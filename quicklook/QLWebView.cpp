#include "quicklook/QLWebView.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "quicklook/HttpProxyHandler.h"
#include "quicklook/Notifications.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstring>
#include <utility>

namespace {

// The page's navigation and window decisions, handed to the view.
class PreviewPage : public QWebEnginePage {
public:
    using Decide = std::function<bool(const QUrl&, NavigationType, bool isMainFrame)>;

    PreviewPage(QWebEngineProfile* profile, Decide decide) : QWebEnginePage(profile), m_decide(std::move(decide)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_decide(url, type, isMainFrame);
    }

    // No pop-ups, no target=_blank: nothing of the preview leaves the panel that way.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    Decide m_decide;
};

void post(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

}  // namespace

QLWebView::QLWebView(const QUrl& url, PreviewWebContext context, QWidget* parent)
    : QWebEngineView(parent), m_context(std::move(context))
{
    m_interceptor = std::make_unique<HttpProxyHandler>(m_context.rule, m_context.accessToken);
    // A profile without a storage name is off the record: memory only.
    m_profile = std::make_unique<QWebEngineProfile>();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
    connect(m_profile.get(), &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });

    m_page = std::make_unique<PreviewPage>(m_profile.get(), [this](const QUrl& target,
                                                                   QWebEnginePage::NavigationType type,
                                                                   bool isMainFrame) {
        return acceptNavigation(target, type, isMainFrame);
    });
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    // The panel's own background shows until the page draws.
    m_page->setBackgroundColor(Qt::transparent);
    setPage(m_page.get());
    setContextMenuPolicy(Qt::NoContextMenu);

    // The end of a load stopped for the next one may arrive after that one was asked for: only
    // a finish that follows the new load's start ends it.
    connect(m_page.get(), &QWebEnginePage::loadStarted, this, [this] { m_started = m_loading; });
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool) {
        if (m_started)
            endLoading();
    });
    // A web process that cannot start, or dies, leaves a blank panel: the helper says why. The
    // status is taken by reference and read as a number: Qt 6.4 reports a launch that failed
    // with a value outside the enumeration.
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this](const QWebEnginePage::RenderProcessTerminationStatus& status, int code) {
                int raw = 0;
                std::memcpy(&raw, &status, sizeof raw);
                if (raw == QWebEnginePage::NormalTerminationStatus)
                    return;
                endLoading();
                if (!m_context.webEngineFailed)
                    return;
                QString cause;
                switch (raw) {
                case QWebEnginePage::AbnormalTerminationStatus:
                    cause = tr("Qt WebEngine's web process ended abnormally (code %1).").arg(code);
                    break;
                case QWebEnginePage::CrashedTerminationStatus:
                    cause = tr("Qt WebEngine's web process crashed (code %1).").arg(code);
                    break;
                case QWebEnginePage::KilledTerminationStatus:
                    cause = tr("Qt WebEngine's web process was killed (code %1).").arg(code);
                    break;
                default:
                    cause = tr("Qt WebEngine could not start its web process.");
                    break;
                }
                m_context.webEngineFailed(cause);
            });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_page->triggerAction(QWebEnginePage::Stop);
        endLoading();
    });
    reloadIfNeeded(url);
}

void QLWebView::chooseRendering()
{
    // The view draws through Qt Quick, which asks for OpenGL; without it (no GLX, or xcb's GL
    // integration off) Qt 6.4 dereferences the QRhi it could not make. Qt Quick's software
    // renderer draws the page instead, and Chromium then composites in software too.
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    QOpenGLContext probe;
    if (!probe.create())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QLWebView::~QLWebView()
{
    m_timeout.stop();
    // The page goes before its profile, the profile before the interceptor it calls.
    m_page.reset();
    m_profile.reset();
    m_interceptor.reset();
}

void QLWebView::reloadIfNeeded(const QUrl& url)
{
    if (url == m_requested)
        return;
    m_requested = url;
    const quint64 generation = ++m_generation;
    platform::MainQueue::async(this, [this, url, generation] {
        if (generation != m_generation)
            return;
        m_page->triggerAction(QWebEnginePage::Stop);
        m_timeout.stop();
        endLoading();
        if (!m_hasPage) {
            startLoading(url, generation);
            return;
        }
        // Blank what is on show before the next page comes; its answer does not matter.
        QPointer<QLWebView> self(this);
        m_page->runJavaScript(QStringLiteral("document.body && document.body.remove()"), [self, url, generation](const QVariant&) {
            if (!self)
                return;
            platform::MainQueue::async(self.data(), [self, url, generation] {
                if (self)
                    self->startLoading(url, generation);
            });
        });
    });
}

void QLWebView::startLoading(const QUrl& url, quint64 generation)
{
    if (generation != m_generation)
        return;
    // Only a page of the token origins is a preview; anything else shows nothing.
    if (!m_context.rule.isTokenOrigin(url))
        return;
    m_hasPage = true;
    m_loading = true;
    m_started = false;
    post(quicklook::notifications::kWebviewDidStartLoading);
    m_timeout.start(m_context.loadTimeoutMs);
    m_page->load(url);
}

void QLWebView::endLoading()
{
    if (!m_loading)
        return;
    m_loading = false;
    m_started = false;
    m_timeout.stop();
    post(quicklook::notifications::kWebviewDidEndLoading);
}

bool QLWebView::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    // Asked before a frame follows a redirect, which keeps the headers of the load it ends:
    // a redirect leaves the token origins for no host, listed or not, so the token stays on
    // them. Qt WebEngine cannot take the header off the redirected load.
    if (type == QWebEnginePage::NavigationTypeRedirect && !m_context.rule.isTokenOrigin(url))
        return false;
    const bool linkClicked = type == QWebEnginePage::NavigationTypeLinkClicked;
    const QString local = url.scheme();
    if (m_context.rule.mayShow(url) || local == QLatin1String("about") || local == QLatin1String("blob") ||
        local == QLatin1String("data"))
        return true;
    if (!isMainFrame)
        return false;
    // A link the user followed off the hosts opens where the user browses instead.
    if (linkClicked && (local == QLatin1String("http") || local == QLatin1String("https")) && m_context.openElsewhere)
        m_context.openElsewhere(url);
    return false;
}
