#pragma once
// A loopback Google Drive v3 and OAuth 2.0 / OpenID Connect server for tests and manual
// runs: real HTTP/1.1 on 127.0.0.1, real JSON, batch and upload formats as Google
// documents them, over an in-memory Drive (FakeDriveModel). Everything runs on the thread
// that created it; tests run the Qt event loop while a client talks to it.

#include "tools/fakedrive/FakeDriveModel.h"
#include "tools/fakedrive/FakeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QTcpServer;

namespace fakedrive {

struct RequestLogEntry {
    QString method, path, rawQuery, contentType;
    bool authorized = false;  // an Authorization header came
    QString account;          // the account its bearer token belongs to, if any
    qint64 bodySize = 0;
    QJsonValue jsonBody;      // for JSON bodies
    QString batchId;          // set for a batch's inner requests
};

struct Fault {
    int status = 500;
    QString reason = "backendError";
    int count = 1;
    int latencyMs = 0;
    bool dropConnection = false;  // close the connection without an answer
    bool malformedBody = false;   // answer with the status and a body that is not JSON
    // Answer the status (any, 200 included) with this body, labelled JSON, in place of the
    // real answer; nothing of the request is carried out.
    std::optional<QByteArray> body = std::nullopt;
    // Take the request and never answer it, keeping the connection open (a stalled server);
    // nothing of the request is carried out. Applies to requests on their own, not batch parts.
    bool holdConnection = false;
    // Carry the request out first, then answer as above (Drive made it, its answer was lost or
    // was an error).
    bool applied = false;
    // The fault hits only every `every`th matching call (the every-th, the 2*every-th...); the
    // calls between go on to later faults, or to Drive. Only the hits take from `count`.
    int every = 1;
};

inline constexpr const char* kDriveScope = "https://www.googleapis.com/auth/drive";

// What a file's preview page holds besides its name and a same-origin image, so a test can
// watch where a page's requests go. Empty fields add nothing.
struct PreviewPageExtras {
    QUrl crossOriginImage;  // an <img> loaded from another origin
    QUrl redirectedImage;   // an <img> whose same-origin address answers 302 to this
    QUrl link;              // a link (id "away") to this
    QUrl pageRedirect;      // the preview itself answers 302 to this
    QUrl redirectedFrame;   // an <iframe> whose same-origin address answers 302 to this
    QUrl crossOriginScript;  // a <script> loaded from another origin
    // A <script> of the page's own origin, which fetches "/preview/sheet.svg?by=fetch".
    bool sameOriginScript = false;
    int redirectStatus = 302;  // the status of every redirect above (302 or 307)
};

class FakeDriveServer : public QObject {
    Q_OBJECT
public:
    explicit FakeDriveServer(QObject* parent = nullptr);
    ~FakeDriveServer() override;

    bool listen(quint16 port = 0);  // 127.0.0.1 only
    QUrl baseUrl() const;           // http://127.0.0.1:<port>
    QUrl apiRoot() const;           // baseUrl + "/drive/v3/"
    QUrl uploadRoot() const;        // baseUrl + "/upload/drive/v3/"
    QUrl batchUrl() const;          // baseUrl + "/batch/drive/v3"
    QUrl issuer() const;            // baseUrl (discovery at /.well-known/openid-configuration)
    QUrl authorizationEndpoint() const;  // baseUrl + "/o/oauth2/v2/auth"
    QUrl tokenEndpoint() const;          // baseUrl + "/token"
    QUrl revocationEndpoint() const;     // baseUrl + "/revoke"
    QUrl userInfoEndpoint() const;       // baseUrl + "/v1/userinfo"
    FakeDriveModel& model();
    const FakeDriveModel& model() const;

    // The clock for viewedByMeTime queries and token expiry; real time unless set.
    QDateTime now() const;
    void setNow(const QDateTime& now);

    // Accounts: an account has an e-mail, a root folder, an own permissionId, a storage quota.
    void addAccount(const QString& email);
    QString issueAccessToken(const QString& email, qint64 lifetimeSeconds = 3600,
                             const QStringList& scopes = {kDriveScope});
    QString issueRefreshToken(const QString& email);
    void revokeRefreshToken(const QString& refreshToken);
    void setTokenLifetime(qint64 seconds);  // for tokens the token endpoint issues
    QString clientId() const;
    void setClientId(const QString&);       // the OAuth client the server accepts
    QString clientSecret() const;
    // Empty: an iOS client (no secret, reversed-id redirect); set: a desktop client (the
    // secret at /token, a loopback redirect).
    void setClientSecret(const QString&);

    // Who "signs in" at the authorization endpoint: the login_hint account when it names a
    // known one, else this account, else the first account. Denied: answers error=access_denied.
    void setSignInAccount(const QString& email);
    void setSignInDenied(bool denied);
    // Sign-ins without a known login_hint approve as these accounts in turn, the last one
    // for every later sign-in (a trial without a browser signs several accounts in).
    void setSignInAccounts(const QStringList& emails);
    // Without a login_hint or sign-in accounts, the authorization endpoint answers a page
    // offering every account and a cancel, as a browser shows it, instead of approving at once.
    void setAccountChooser(bool shown);
    // The scopes the user grants at sign-in; empty (the default) grants what was asked.
    void setGrantedScopes(const QStringList& scopes);

    // Files (seeding and checks from tests)
    QString addFile(const QString& email, const QJsonObject& fileResource);  // returns the id; fields as Drive's File resource
    QJsonObject file(const QString& email, const QString& id) const;          // full resource; empty when unknown
    QStringList childrenOf(const QString& email, const QString& folderId) const;
    void deleteFile(const QString& email, const QString& id);
    QByteArray content(const QString& email, const QString& id) const;
    void setContent(const QString& email, const QString& id, const QByteArray& bytes);

    // files.export answers 403 exportSizeLimitExceeded when the export would be larger.
    void setExportSizeLimit(qint64 bytes);
    // Largest request body accepted (connections opened later); a larger Content-Length gets 413
    // without its body being read.
    void setMaxBodySize(qint64 bytes);
    // Resumable uploads keep only whole multiples of this from a chunk that is not the last,
    // as Google does with its 256 KiB; tests may lower it.
    void setResumableChunkGranularity(qint64 bytes);

    // Fault injection: the next fault.count calls whose method and path match (path regex, searched
    // in the decoded path, batch inner calls included) get the fault. An empty method matches every
    // method; a status below 400 with a latency only delays the real answer.
    // Web view links point here instead of Google's web hosts, and the preview pages of
    // those links ("/file/d/{id}/preview", "/document/d/{id}/preview", ...) are served: 401
    // without a bearer token of an account that has the file, else a page with its name.
    void setWebOrigin(const QUrl& origin);
    QUrl webOrigin() const;
    void setPreviewExtras(const PreviewPageExtras& extras);

    void injectFault(const QString& method, const QString& pathPattern, const Fault& fault);
    void clearFaults();

    // Every access and refresh token of the account stops working (a grant revoked from the
    // account's side); answers how many there were.
    int revokeAccount(const QString& email);
    // The account's access tokens stop working before their time; its grant stays, so a
    // refresh gives a new one (as when Drive ends a session early).
    void dropAccessTokens(const QString& email);
    // Closes the listening socket and every open connection, so clients get a real
    // connection refusal, and listens again on the same port after `ms`. Called while
    // refusing, it sets a new end (0: now).
    void refuseConnections(int ms);
    bool isRefusingConnections() const;
    // Files created or copied from now on stay out of search answers (files.list with a q) for
    // `ms` after their creation, as Drive's search lags behind what was just made; files.get
    // still finds them. 0: files made from now on show at once.
    void setSearchLag(int ms);

    // The control endpoint for trials against a separate fake (controlUrl(), off until
    // enabled): faults, token revocation and refusals over HTTP. Each request must carry
    // `key` in the X-Fakedrive-Control header and no Authorization header, so a Drive
    // client, which only ever sends its bearer token, can never reach it.
    void enableControl(const QString& key);
    QUrl controlUrl() const;  // baseUrl + "/fakedrive/control/"
    QList<RequestLogEntry> requestLog() const;
    void clearRequestLog();
    QString checkConsistency() const;  // empty when the whole model is consistent, else what is wrong
    bool loadSeed(const QJsonObject& seed, QString* error = nullptr);

    class Private;  // shared by the server's source files

private:
    std::unique_ptr<Private> d;
};

}  // namespace fakedrive
