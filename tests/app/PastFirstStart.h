#pragma once
// For tests that start the real program on a fresh home: marks the main application's
// standard defaults in `configHome` as past its first start, so that the welcome sheet does
// not cover the window. Keeps whatever else the file already holds.

#include "platform/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace dt::test::app {

inline bool storePastFirstStart(const QString& configHome)
{
    const QString folder = configHome + QStringLiteral("/drivetovra");
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + QLatin1String(platform::programs::kMainApplication) + ".json");
    QJsonObject stored;
    if (file.open(QIODevice::ReadOnly)) {
        stored = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
    }
    stored.insert("lastsavedversion", QJsonObject{{"type", "string"}, {"value", "0"}});
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(stored).toJson()) > 0;
}

}  // namespace dt::test::app
