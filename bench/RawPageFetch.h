#pragma once
// The baseline of the listing benchmarks: the same pages fetched with a bare
// QNetworkAccessManager, one after another, with nothing done to the answers.

#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

// Bytes received, or -1 when a page did not answer 200.
inline qint64 fetchPagesRaw(QNetworkAccessManager& access, const QList<QUrl>& pageUrls, const QString& token)
{
    qint64 bytes = 0;
    for (const QUrl& url : pageUrls) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = access.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            bytes = -1;
        else if (bytes >= 0)
            bytes += reply->readAll().size();
        reply->deleteLater();
    }
    return bytes;
}
