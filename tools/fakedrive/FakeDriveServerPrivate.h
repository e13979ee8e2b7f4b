#pragma once
// State and request handlers of FakeDriveServer, shared by its source files
// (FakeDriveServer.cpp: connections, faults, log, batch; DriveEndpoints.cpp: Drive v3 and
// uploads; OAuthEndpoints.cpp: discovery, authorization, tokens).

#include "tools/fakedrive/DriveQuery.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/FieldMask.h"
#include "tools/fakedrive/HttpConnection.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace fakedrive {

struct AccessTokenInfo {
    QString email;
    QDateTime expiry;
    QStringList scopes;
    QString refreshToken;  // the one it was refreshed from, if any
};

struct RefreshTokenInfo {
    QString email;
    QStringList scopes;
    QString clientId;  // empty: any client the server accepts
};

struct AuthorizationCode {
    QString email;
    QString clientId;
    QString redirectUri;
    QString challenge;
    QStringList scopes;
    QString nonce;
    QDateTime expiry;
};

struct UploadSession {
    QString email;
    QString fileId;  // set for an update of an existing file
    QJsonObject metadata;
    QString contentType;
    qint64 total = -1;  // -1 until a request names it
    // What the session keeps is the first `kept` bytes of `content`. A chunk is written there as
    // it arrives, past `kept`, and kept only once whole and checked.
    std::shared_ptr<QByteArray> content = std::make_shared<QByteArray>();
    qint64 kept = 0;
    QString fields;
    QString resultId;  // set once complete
};

struct FaultRule {
    QString method;
    QRegularExpression path;
    Fault fault;
    int remaining = 0;
    int matched = 0;  // matching calls so far, for Fault::every
};

struct ListCacheEntry {
    quint64 generation = 0;
    QStringList ids;
};

class FakeDriveServer::Private {
public:
    explicit Private(FakeDriveServer* owner) : q(owner) {}

    FakeDriveServer* q;
    FakeDriveModel model;
    QTcpServer* tcp = nullptr;

    QString clientId = "123456789012-fakedrivefakedrivefakedrivefake.apps.googleusercontent.com";
    QString clientSecret;
    qint64 tokenLifetime = 3600;
    QString signInAccount;
    QStringList signInTurns;
    bool accountChooser = false;
    bool signInDenied = false;
    QStringList grantedScopes;
    QHash<QString, AccessTokenInfo> accessTokens;
    QHash<QString, RefreshTokenInfo> refreshTokens;
    QHash<QString, AuthorizationCode> codes;
    QByteArray idTokenKey;

    qint64 exportSizeLimit = 10LL * 1024 * 1024;
    qint64 maxBodySize = 256LL * 1024 * 1024;
    qint64 chunkGranularity = 256 * 1024;
    QHash<QString, UploadSession> uploads;
    QHash<QString, ListCacheEntry> listCache;

    QList<FaultRule> faults;
    quint16 port = 0;  // kept while refusing, to listen on it again
    bool refusing = false;
    quint64 refusalGeneration = 0;
    QString controlKey;  // empty: the control endpoint is off
    int searchLagMs = 0;
    QHash<QString, QDeadlineTimer> hiddenFromSearch;  // file id: until it shows in searches
    QList<RequestLogEntry> log;
    QString logFilePath;
    quint64 batchCounter = 0;

    // Plumbing (FakeDriveServer.cpp)
    void accept();
    void handle(HttpConnection* connection, const HttpRequest& request);
    HttpResponse route(const HttpRequest& request, bool* drop);
    HttpResponse batch(const HttpRequest& request, bool* drop);
    std::optional<Fault> takeFault(const QString& method, const QString& path);
    HttpResponse faultResponse(const Fault& fault, const QString& path) const;
    RequestLogEntry logEntry(const HttpRequest& request, const QString& batchId) const;
    void append(const RequestLogEntry& entry);
    QString accountOf(const QByteArray& authorization) const;
    void listenAgain();

    // Trial control (ControlEndpoints.cpp)
    static bool isControlPath(const QString& path);
    // Answers the control request; `after` runs once the answer is on its way.
    HttpResponse control(const HttpRequest& request, std::function<void()>* after);

    // Drive v3 (DriveEndpoints.cpp)
    HttpResponse drive(const HttpRequest& request);
    // Where the body of a resumable chunk goes as it arrives: its session's content, when the
    // chunk starts where the session stands; null otherwise (the body is then held whole).
    std::shared_ptr<QByteArray> uploadSink(const HttpRequest& head);
    HttpResponse upload(const HttpRequest& request);

    // Web preview pages (PreviewEndpoints.cpp)
    PreviewPageExtras previewExtras;
    static bool isPreviewPath(const QString& path);
    HttpResponse preview(const HttpRequest& request) const;
    // The page {origin}/open?id={id} and the file's web view link lead to in a browser: the
    // file's name.
    HttpResponse openPage(const QString& id) const;

    // Sign-in (OAuthEndpoints.cpp)
    HttpResponse discovery() const;
    HttpResponse authorize(const HttpRequest& request);
    // The page a browser shows when the user has to pick the account to sign in.
    HttpResponse accountChoice(const HttpRequest& request) const;
    HttpResponse token(const HttpRequest& request);
    HttpResponse revoke(const HttpRequest& request);
    HttpResponse userInfo(const HttpRequest& request) const;
    QString newToken(const QString& prefix) const;
    QString issueAccess(const QString& email, qint64 lifetime, const QStringList& scopes, const QString& refresh);
    QByteArray idToken(const QString& email, const QString& audience, const QString& nonce) const;
};

// Answers in Google's shapes, shared by the handlers.
HttpResponse jsonResponse(int status, const QJsonObject& body);
HttpResponse googleError(int status, const QString& reason, const QString& message,
                         const QString& location = {}, const QString& locationType = {});
HttpResponse oauthError(int status, const QString& error, const QString& description);

}  // namespace fakedrive
