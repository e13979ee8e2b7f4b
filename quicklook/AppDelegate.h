#pragma once
// The helper's life: reads its private channel from the main application that started it,
// obeys only that program's notifications, opens the URLs it is sent, and ends when that
// program's connection goes, the channel ends or is malformed, or it is told to close. Owned
// by main(). Main thread only.

#include "quicklook/KQQuickLookPanel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "app/core/handover/QuickLookChannel.h"

namespace quicklook {

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);

    KQQuickLookPanel* kqquicklook() const { return m_kqquicklook; }

    // Reads the channel on `channel` (a file descriptor); `url` came on the command line and is
    // acted on once the key has arrived.
    void applicationDidFinishLaunching(int channel, std::optional<QUrl> url);
    // Opens the stored record when the URL asks for it; ignores every other URL.
    void handleURL(const QUrl& url);
    static bool isOpenURL(const QUrl& url);
    // Removes the hand-over items, waiting for that at most a moment.
    void applicationWillTerminate();

    // The bus name whose notifications are obeyed; empty until the channel named it.
    QString sender() const { return m_sender; }

    std::function<void()> terminate;
    int helloTimeoutMs = 5000;

private:
    void readChannel();
    void received(const QByteArray& line);
    void setUp();

    KQQuickLookPanel* m_kqquicklook = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QuickLookChannel::LineReader m_reader;
    int m_channel = -1;
    bool m_hello = false;
    QString m_sender;
    std::optional<QUrl> m_launchURL;
};

}  // namespace quicklook
