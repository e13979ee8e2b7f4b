/*
 * Runs the helper's startup and message loop. applicationDidFinishLaunching makes the channel
 * descriptor non-blocking and reads it whenever it becomes readable, readChannel splits the
 * incoming bytes into lines, and received treats the first line as the hello carrying the key and
 * the sender and each later line as a URL. After the hello, setUp checks that the sender is on the
 * session bus, watches for it leaving, subscribes to its notifications and prints the ready line.
 * A malformed line or the end of the channel disables the notifier and calls terminate, which only
 * queues the quit.
 */
#include "quicklook/AppDelegate.h"

#include "app/core/handover/QuickLookKeychainManager.h"
#include "app/core/handover/QuickLookMessages.h"
#include "platform/DistributedNotificationCenter.h"
#include "quicklook/KQQuickLookPreviewPanel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSemaphore>
#include <QTimer>
#include <QUrlQuery>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quicklook {

namespace {
constexpr int kCleanUpWaitMs = 2000;
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_kqquicklook(new KQQuickLookPanel(this))
{
    // The quit is queued, so a call from inside readChannel, a watcher or a timer still returns
    // normally, and the event loop ends only after control comes back to it.
    terminate = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
}

void AppDelegate::applicationDidFinishLaunching(int channel, std::optional<QUrl> url)
{
    m_launchURL = std::move(url);
    m_channel = channel;
    // Started by hand: nobody will send the key.
    if (channel < 0 || isatty(channel)) {
        terminate();
        return;
    }
    // Non-blocking, so readChannel can drain the descriptor until read reports EAGAIN instead of
    // stalling the main thread on an empty channel.
    fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(channel, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppDelegate::readChannel);
    // Without a valid hello within helloTimeoutMs (5000 ms unless changed before this call), the
    // helper quits. A hello arriving later sets m_hello, and the timer then does nothing.
    QTimer::singleShot(helloTimeoutMs, this, [this] {
        if (!m_hello)
            terminate();
    });
}

void AppDelegate::readChannel()
{
    char buffer[4096];
    // Drains everything readable into the line reader before handling any line. If append refuses
    // the data, the channel is treated as malformed.
    for (;;) {
        const ssize_t count = ::read(m_channel, buffer, sizeof buffer);
        if (count > 0) {
            if (!m_reader.append(QByteArray(buffer, count))) {
                m_notifier->setEnabled(false);
                terminate();
                return;
            }
            continue;
        }
        // EAGAIN or EINTR only pauses reading until the notifier fires again. A count of zero (end
        // of file) or any other error ends the helper.
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // The end of the channel: the main application is gone or let us go.
        m_notifier->setEnabled(false);
        terminate();
        return;
    }
    // Complete lines are handled in arrival order. Because terminate only queues the quit, the
    // disabled notifier is what stops the remaining lines from being acted on after a bad one.
    while (const std::optional<QByteArray> line = m_reader.takeLine()) {
        received(*line);
        if (!m_notifier->isEnabled())
            return;
    }
}

void AppDelegate::received(const QByteArray& line)
{
    // Only the first line may be the hello. Anything that does not parse as one ends the helper
    // before any URL is considered.
    if (!m_hello) {
        const std::optional<QuickLookChannel::Hello> hello = QuickLookChannel::parseHello(line);
        if (!hello) {
            m_notifier->setEnabled(false);
            terminate();
            return;
        }
        m_hello = true;
        // The key is stored before setUp and before the launch URL is handled, so handleURL's key
        // check already passes for the command-line URL.
        m_kqquicklook->key = hello->key;
        m_sender = hello->sender;
        setUp();
        if (m_launchURL)
            handleURL(*m_launchURL);
        return;
    }
    const std::optional<QUrl> url = QuickLookChannel::parseUrl(line);
    if (!url) {
        m_notifier->setEnabled(false);
        terminate();
        return;
    }
    handleURL(*url);
}

void AppDelegate::setUp()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only the connection that started us may steer us, and only while it lives.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(m_sender).value()) {
        terminate();
        return;
    }
    // Parented to this, so it lives as long as the delegate. Once the sender's bus name is
    // unregistered, the helper quits.
    auto* watcher = new QDBusServiceWatcher(m_sender, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { terminate(); });

    using platform::DistributedNotificationCenter;
    // Each observer names m_sender and uses this as its context. A selection change queues a read
    // of the stored record, and the focus messages only change the panel's level.
    DistributedNotificationCenter::addObserver(QString::fromLatin1(quicklookmessages::kNewSelection), m_sender, this,
                                               [this] { m_kqquicklook->changeSelection(); });
    DistributedNotificationCenter::addObserver(QString::fromLatin1(quicklookmessages::kMainDidFocus), m_sender, this,
                                               [] { KQQuickLookPreviewPanel::mainDidFocus(); });
    DistributedNotificationCenter::addObserver(QString::fromLatin1(quicklookmessages::kMainLostFocus), m_sender, this,
                                               [] { KQQuickLookPreviewPanel::mainLostFocus(); });
    DistributedNotificationCenter::addObserver(QString::fromLatin1(quicklookmessages::kClose), m_sender, this,
                                               [this] { terminate(); });
    // The ready line is written only after the observers are in place, so notifications the main
    // application sends after reading it are caught. The flush matters because stdout to a pipe is
    // buffered.
    std::fputs(quicklookmessages::kReady, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The scheme must equal kScheme and the first query item's key must be "open". For example,
// "<scheme>?open" and "<scheme>?open=1&x=2" pass, while "<scheme>?x=1&open" and "<scheme>:" fail.
bool AppDelegate::isOpenURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String(quicklookmessages::kScheme))
        return false;
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems();
    return !items.isEmpty() && items.first().first == QLatin1String("open");
}

void AppDelegate::handleURL(const QUrl& url)
{
    // An open request before the key has arrived is dropped, not deferred. Only the launch URL
    // waits for the hello.
    if (isOpenURL(url) && m_kqquicklook->key)
        m_kqquicklook->open();
}

void AppDelegate::applicationWillTerminate()
{
    // Nothing of a hand-over outlives the helper; an older program may have stored a key too.
    auto removed = std::make_shared<QSemaphore>();
    KQKeychain& keychain = QuickLookKeychainManager::shared().keychain();
    // One removal per account, each releasing once whatever its result. tryAcquire(2, 2000)
    // returns when both are done or after two seconds, whichever comes first.
    for (const char* account : {QuickLookKeychainManager::serviceSuffix, quicklookmessages::kRecordAccount})
        keychain.removeObject(QString::fromLatin1(account), [removed](bool, KQKeychain::Status) { removed->release(); });
    removed->tryAcquire(2, kCleanUpWaitMs);
}

}  // namespace quicklook
