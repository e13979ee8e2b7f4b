#pragma once
// What the tests of KQGoogleDrive's mutating requests share: a fake Drive with one signed-in
// account, a KQGoogleDrive authorised on it with quick retries, and seeding helpers.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "tests/googleapi/FixedAuthorizer.h"

namespace dt::test {

// Answers every request, once its headers and body are in, with one fixed JSON answer: for
// the answers Drive is not expected to give (a success without a file).
class CannedHttpServer : public QTcpServer {
public:
    explicit CannedHttpServer(QByteArray json) : json_(std::move(json))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_[socket] += socket->readAll();
                    const QByteArray& in = buffer_[socket];
                    const qsizetype headEnd = in.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QRegularExpression lengthHeader("\\ncontent-length:\\s*(\\d+)",
                                                          QRegularExpression::CaseInsensitiveOption);
                    const auto match = lengthHeader.match(QString::fromLatin1(in.left(headEnd)));
                    const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    if (in.size() < headEnd + 4 + length)
                        return;
                    buffer_.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(json_.size()) + "\r\nConnection: close\r\n\r\n" + json_);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    QByteArray json_;
    QHash<QTcpSocket*, QByteArray> buffer_;
};

class KQGoogleDriveMutationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        const QString scope = QString::fromLatin1(fakedrive::kDriveScope);
        drive = KQGoogleDrive::create({scope}, googleapi::Endpoints::loopback(server.baseUrl()));
        drive->setAuthorization(std::make_shared<StaticSession>(server.issueAccessToken(email), scope));
        ASSERT_TRUE(drive->isServiceActive());
        drive->service()->setRetryPolicy(googleapi::RetryPolicy{2, std::chrono::milliseconds(5),
                                                                std::chrono::milliseconds(10)});
    }

    // Mutations end with a change-token request; let it land before the service goes.
    void TearDown() override { dt::test::spinFor(50); }

    QString addFolder(const QString& name, const QString& parent = QStringLiteral("root"))
    {
        return server.addFile(email, QJsonObject{{"name", name},
                                                 {"mimeType", "application/vnd.google-apps.folder"},
                                                 {"parents", QJsonArray{parent}}});
    }

    QString addFile(const QString& name, const QString& parent = QStringLiteral("root"),
                    const QString& mimeType = QStringLiteral("text/plain"))
    {
        return server.addFile(email, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{parent}}});
    }

    // The logged requests of one method whose path matches.
    QList<fakedrive::RequestLogEntry> requests(const QString& method, const QString& pathPattern) const
    {
        const QRegularExpression path(pathPattern);
        QList<fakedrive::RequestLogEntry> found;
        for (const auto& entry : server.requestLog()) {
            if (entry.method == method && path.match(entry.path).hasMatch())
                found.append(entry);
        }
        return found;
    }

    // A fault that lets the request through after a delay (to cancel while it is in flight).
    static fakedrive::Fault delay(int ms)
    {
        fakedrive::Fault fault;
        fault.status = 200;
        fault.latencyMs = ms;
        return fault;
    }

    const QString email = QStringLiteral("mutations@example.com");
    fakedrive::FakeDriveServer server;
    std::shared_ptr<KQGoogleDrive> drive;
};

// The calls of an upload's completion and the last answer it had.
struct UploadResult {
    int calls = 0;
    std::optional<QMap<QString, QString>> placeholders;
    std::optional<KQItemDictionary> item;
    std::optional<platform::Error> error;

    KQGoogleDrive::UploadCompletion completion()
    {
        return [this](std::optional<QMap<QString, QString>> p, std::optional<KQItemDictionary> i,
                      std::optional<platform::Error> e) {
            ++calls;
            placeholders = std::move(p);
            item = std::move(i);
            error = std::move(e);
        };
    }
    QString identifier() const { return item && item->identifier ? *item->identifier : QString(); }
};

// A local file to upload, as the data layer describes one.
class UploadFile : public UploadFileProtocol {
public:
    QString parentIdentifier() const override { return parent; }
    void setParentIdentifier(const QString& v) override { parent = v; }
    QString identifier() const override { return id; }
    void setIdentifier(const QString& v) override { id = v; }
    QString name() const override { return fileName; }
    void setName(const QString& v) override { fileName = v; }
    QUrl url() const override { return fileUrl; }
    void setUrl(const QUrl& v) override { fileUrl = v; }
    bool isFolder() const override { return folder; }
    void setIsFolder(bool v) override { folder = v; }
    std::optional<QVariantMap> otherInfo() const override { return info; }
    void setOtherInfo(std::optional<QVariantMap> v) override { info = std::move(v); }

    QString parent, id, fileName;
    QUrl fileUrl;
    bool folder = false;
    std::optional<QVariantMap> info;
};

}  // namespace dt::test
