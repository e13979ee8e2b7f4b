#pragma once
// One Drive v3 request as data: method, path under one of the roots, query parameters and
// body. Built by the typed factories below; the service sends it. Parameter values are
// percent-encoded in full when sent, so a "+" or "&" in a search term stays what it is.

#include "googleapi/DriveFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace googleapi {

struct DriveQuery {
    enum class Root { Api, Upload };

    QByteArray method = "GET";
    Root root = Root::Api;
    QString path;  // under the root, e.g. "files" or "files/<id>"
    QList<std::pair<QString, QString>> parameters;
    std::optional<QJsonObject> jsonBody;
    // Why the query may not go to Drive as built (a parameter Drive requires is missing);
    // empty when it may. The service answers a refused query with an error and sends nothing.
    QString refusal;

    void setParameter(const QString& name, const QString& value);
    std::optional<QString> parameter(const QString& name) const;
};

// files.list parameters; empty values are not sent.
struct FilesListParameters {
    QString q;
    int pageSize = 0;
    QString pageToken;
    QString orderBy;
    QString fields;
    bool supportsAllDrives = false;
    bool includeItemsFromAllDrives = false;
};

namespace queries {

DriveQuery filesList(const FilesListParameters& parameters);
DriveQuery filesGet(const QString& fileId, const QString& fields);
// Drive answers about.get only with a field mask: an empty one is refused (see refusal).
DriveQuery aboutGet(const QString& fields);
DriveQuery changesGetStartPageToken();
DriveQuery filesCreate(const File& metadata, const QString& fields);
DriveQuery filesCopy(const QString& fileId, const File& metadata, const QString& fields);

}  // namespace queries

// A text put inside '...' of a Drive query: backslash first, then the quote, as Drive's
// query syntax escapes them.
QString escapeQueryLiteral(const QString& text);

}  // namespace googleapi
