/*
 * Keeps at most one panel: present builds it from the content model and webContext, update swaps
 * its item, and fadeOutAndClose animates opacity to zero before close tears down content and
 * window. A panel closing schedules terminate after terminateDelayMs. Links from the page or the
 * toolbar leave through openLink to a browser.
 */
#include "quicklook/QuickLookPreviewPanelWindowController.h"

#include "platform/MainQueue.h"
#include "platform/Workspace.h"
#include "quicklook/QuickLookPreviewPanelContentView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

QuickLookPreviewPanelWindowController::QuickLookPreviewPanelWindowController(QObject* parent)
    : QObject(parent), m_contentModel(new QuickLookPreviewPanelContentItemModel(this))
{
    // Quits the application unless replaced.
    terminate = [] { QCoreApplication::quit(); };
    // Keeps the panel's title in step with the model's published item.
    connect(m_contentModel, &platform::ObservableModel::changed, this, [this] {
        if (m_window)
            m_window->setTitle(m_contentModel->item() ? m_contentModel->item()->filenameNoExt : QString());
    });
}

QuickLookPreviewPanelWindowController::~QuickLookPreviewPanelWindowController()
{
    if (m_window) {
        // Cleared first, so deleting the window schedules no ending for a controller being
        // destroyed.
        m_window->willClose = nullptr;
        delete m_window;
    }
}

void QuickLookPreviewPanelWindowController::show(const QuickViewGoogleItem& item)
{
    platform::MainQueue::async(this, [this, item] { present(item); });
}

void QuickLookPreviewPanelWindowController::update(const QuickViewGoogleItem& item)
{
    // The panel is checked when this runs, so one closed in between is not brought back.
    platform::MainQueue::async(this, [this, item] {
        if (!m_window)
            return;
        m_contentModel->setItem(item);
        m_window->setTitle(item.filenameNoExt);
        m_window->show();
        m_window->raise();
        setLevel(kFloatingLevel);
    });
}

void QuickLookPreviewPanelWindowController::present(const QuickViewGoogleItem& item)
{
    // A panel already made turns this into an update, which waits one more turn.
    if (m_window) {
        update(item);
        return;
    }
    m_contentModel->setItem(item);
    auto* panel = new QLPanel();
    panel->setTitle(item.filenameNoExt);
    panel->willClose = [this] { windowWillClose(); };
    // A copy, so the opener set here belongs to this panel alone.
    PreviewWebContext context = webContext;
    context.openElsewhere = [this](const QUrl& url) { openLink(url); };
    panel->setContentView(new QuickLookPreviewPanelContentView(
        m_contentModel, std::move(context), [this] { fadeOutAndClose(); }, [this] { openInBrowser(); }));
    // Centred on the primary screen's free area; without a screen, left where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    panel->show();
    m_window = panel;
    setLevel(kFloatingLevel);
}

void QuickLookPreviewPanelWindowController::fadeOutAndClose()
{
    if (!m_window) {
        close();
        return;
    }
    // Parented to the window, so it goes if the window is deleted first, and freed when it stops.
    auto* fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
    fade->setDuration(fadeDurationMs);
    fade->setEndValue(0.0);
    // With the default 200 ms, close runs about 200 ms after this call.
    connect(fade, &QPropertyAnimation::finished, this, &QuickLookPreviewPanelWindowController::close);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuickLookPreviewPanelWindowController::close()
{
    m_contentModel->setItem(std::nullopt);
    if (!m_window)
        return;
    QLPanel* panel = m_window;
    // Nulled before tearing down, so code that runs during the close sees no panel.
    m_window = nullptr;
    // The page and its web process go with the content, before the window.
    panel->setContentView(nullptr);
    panel->close();
    // willClose stays set through close(), so closing from here also schedules the ending.
    panel->willClose = nullptr;
    panel->deleteLater();
}

void QuickLookPreviewPanelWindowController::setLevel(int level)
{
    if (!m_window)
        return;
    // On the native window: changing a widget's flags would hide it.
    m_window->setProperty("quickLookLevel", level);
    // Before the native window exists only the property is set; level() reads it back.
    if (QWindow* handle = m_window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, level == kFloatingLevel);
}

int QuickLookPreviewPanelWindowController::level() const
{
    return m_window ? m_window->property("quickLookLevel").toInt() : kNormalLevel;
}

void QuickLookPreviewPanelWindowController::windowWillClose()
{
    platform::MainQueue::asyncAfter(terminateDelayMs, this, [this] {
        if (terminate)
            terminate();
    });
}

void QuickLookPreviewPanelWindowController::openInBrowser()
{
    if (!m_contentModel->item())
        return;
    const QUrl url(m_contentModel->item()->webViewLink, QUrl::StrictMode);
    if (url.isValid() && !url.isRelative())
        openLink(url);
}

void QuickLookPreviewPanelWindowController::openLink(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    // Taken now, so a later item cannot change where this link opens.
    const std::optional<QString> browser =
        m_contentModel->item() ? m_contentModel->item()->browserIdentifier : std::nullopt;
    platform::MainQueue::async(this, [url, browser] {
        // A chosen browser that is not installed (any more): the user's default one.
        if (browser && platform::Workspace::openWithApplication(url, *browser))
            return;
        platform::Workspace::openInBrowser(url);
    });
}
