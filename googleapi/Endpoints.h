#pragma once
// The Google endpoints the client talks to. The defaults are Google's; tests point them at
// the loopback fake server. A program that lets its settings override them builds one value
// in a single place and hands it to every KQGoogleDrive (and sign-in) it creates; until
// then every caller uses google().

#include <QString>
#include <QUrl>

namespace googleapi {

struct Endpoints {
    QString apiRoot = QStringLiteral("https://www.googleapis.com/drive/v3/");
    QString uploadRoot = QStringLiteral("https://www.googleapis.com/upload/drive/v3/");
    QString batchPath = QStringLiteral("https://www.googleapis.com/batch/drive/v3");
    QString issuer = QStringLiteral("https://accounts.google.com");

    // The endpoints as Google publishes them.
    static Endpoints google() { return Endpoints{}; }

    // Every endpoint on one loopback server (the fake Drive in tests and local runs).
    static Endpoints loopback(const QUrl& base)
    {
        QString root = base.toString(QUrl::StripTrailingSlash);
        Endpoints e;
        e.apiRoot = root + QStringLiteral("/drive/v3/");
        e.uploadRoot = root + QStringLiteral("/upload/drive/v3/");
        e.batchPath = root + QStringLiteral("/batch/drive/v3");
        e.issuer = root;
        return e;
    }
};

}  // namespace googleapi
