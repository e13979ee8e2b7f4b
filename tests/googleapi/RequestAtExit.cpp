// A program that ends while a request is in flight, as the application may: it sends one
// request, of the kind its argument names ("drive" or "signin"), to a fake Drive that takes
// it and never answers, and returns from main once the request has arrived. The request's
// completion prints one line. With "pool", background tasks then keep sending Drive
// requests until the application is gone, as the models' tasks may while it ends.

#include "googleapi/DriveQuery.h"
#include "googleapi/DriveService.h"
#include "googleapi/OAuthClient.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "FixedAuthorizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> ending{false};

void report(const std::optional<platform::Error>& error)
{
    std::printf("completed: %s\n", error ? "error" : "answer");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString kind = app.arguments().value(1);
    fakedrive::FakeDriveServer server;
    if (!server.listen())
        return 2;
    fakedrive::Fault held;
    held.holdConnection = true;
    if (kind == QLatin1String("drive") || kind == QLatin1String("pool")) {
        const QString email = QStringLiteral("ann@example.com");
        server.addAccount(email);
        server.injectFault("GET", "/drive/v3/about", held);
        // Held to the process's end, as the application's models hold their accounts' services.
        static auto* service =
            new std::shared_ptr<googleapi::DriveService>(googleapi::DriveService::create(googleapi::Endpoints::loopback(server.baseUrl())));
        (*service)->setAuthorizer(std::make_shared<FixedAuthorizer>(server.issueAccessToken(email)));
        const auto send = [] {
            (*service)->getAbout(googleapi::queries::aboutGet(QStringLiteral("user(permissionId)")),
                                 [](auto, std::optional<platform::Error> error) { report(error); });
        };
        send();
        if (kind == QLatin1String("pool")) {
            // From the moment main returns until the application object is gone (its
            // network managers end in between; the pool is drained only after that), these
            // tasks keep sending.
            for (int task = 0; task < 3; ++task) {
                QThreadPool::globalInstance()->start([send] {
                    while (!ending.load())
                        QThread::yieldCurrentThread();
                    while (QCoreApplication::instance())
                        send();
                });
            }
        }
    } else if (kind == QLatin1String("signin")) {
        server.injectFault("POST", "/token", held);
        googleapi::OAuthTokenRequest request;
        request.tokenEndpoint = server.tokenEndpoint();
        request.grantType = QStringLiteral("refresh_token");
        request.refreshToken = QStringLiteral("refresh");
        request.clientId = server.clientId();
        googleapi::OAuthClient().performTokenRequest(
            request, [](auto, std::optional<platform::Error> error) { report(error); });
    } else {
        return 2;
    }
    const QDeadlineTimer deadline(20000);
    while (server.requestLog().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ending.store(true);
    return server.requestLog().isEmpty() ? 3 : 0;
}
