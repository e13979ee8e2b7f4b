#pragma once
// A file whose download Drive holds open, and the error banners posted meanwhile: the drop
// tests end a drop while its files are still awaited.

#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace dt::test::app {

class StalledDownload {
public:
    // Adds "Stalled.txt" to the root of `email`'s Drive; nothing is held before `hold()`.
    StalledDownload(fakedrive::FakeDriveServer& server, const QString& email) : server_(server)
    {
        id_ = server.addFile(email, QJsonObject{{"name", "Stalled.txt"}, {"mimeType", "text/plain"},
                                                {"content", "never sent"}, {"parents", QJsonArray{"root"}}});
    }
    ~StalledDownload()
    {
        if (token_)
            platform::NotificationCenter::defaultCenter().removeObserver(*token_);
        server_.clearFaults();
    }
    StalledDownload(const StalledDownload&) = delete;
    StalledDownload& operator=(const StalledDownload&) = delete;

    // From now on the file's download never answers, and every error banner is kept.
    void hold()
    {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            "KQDatabaseBackendErrorRaised", nullptr,
            [this](const platform::Notification& posted) { banners << posted.object.value<platform::Error>().message; },
            platform::NotificationCenter::Delivery::MainThread);
        fakedrive::Fault held;
        held.status = 200;
        held.holdConnection = true;
        server_.injectFault("GET", "files/" + id_, held);
    }

    // Whether the held download has been asked for: whoever waits for the file is waiting now.
    bool asked() const
    {
        const QList<fakedrive::RequestLogEntry> log = server_.requestLog();
        return std::any_of(log.begin(), log.end(), [this](const fakedrive::RequestLogEntry& entry) {
            return entry.method == QLatin1String("GET") && entry.path.endsWith(QLatin1String("/files/") + id_);
        });
    }

    QStringList banners;

private:
    fakedrive::FakeDriveServer& server_;
    QString id_;
    std::optional<platform::NotificationCenter::Token> token_;
};

}  // namespace dt::test::app
