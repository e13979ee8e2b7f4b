#pragma once
// Mirror records for the mirror's own tests, and the identifiers its reads hand back.

#include "datalayer/GData.h"

#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>

namespace dt::test::mirror {

// A plain text file, named after its identifier unless `name` says otherwise.
inline GData record(const QString& identifier, const QString& parent, bool trashed = false, const QString& name = {})
{
    GData data;
    data.identifier = identifier;
    data.parentFolderID = parent;
    data.trashed = trashed;
    data.filename = name.isEmpty() ? identifier + QStringLiteral(".txt") : name;
    data.mimeType = QStringLiteral("text/plain");
    return data;
}

inline QSet<QString> identifiersOf(const QList<GData>& records)
{
    QSet<QString> identifiers;
    for (const GData& data : records)
        identifiers.insert(data.identifier);
    return identifiers;
}

inline QSet<QString> set(std::initializer_list<const char*> identifiers)
{
    QSet<QString> result;
    for (const char* identifier : identifiers)
        result.insert(QString::fromLatin1(identifier));
    return result;
}

}  // namespace dt::test::mirror
