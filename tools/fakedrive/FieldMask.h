#pragma once
// Drive's partial-response `fields` parameter: "kind,nextPageToken,files(name,id)",
// "files/name", "capabilities(canEdit)", "*". Applied to an answer, it keeps only the
// fields asked for, as Drive does, so a client that reads a field it never asked for
// fails here as it would against Google.

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace fakedrive {

class FieldMask {
public:
    // Empty when `text` does not parse; `error` says why.
    static std::optional<FieldMask> parse(const QString& text, QString* error);
    static FieldMask all();

    bool isAll() const { return m_all; }
    bool contains(const QString& field) const { return m_all || m_children.contains(field); }
    QStringList fieldNames() const { return m_children.keys(); }
    const FieldMask* child(const QString& field) const;  // nullptr: the whole field

    QJsonObject apply(const QJsonObject& object) const;
    // A field named that `known` does not hold, empty when all are known. Sub-masks of
    // fields listed in `nested` are checked against the set given there.
    QString unknownField(const QSet<QString>& known, const QMap<QString, QSet<QString>>& nested = {}) const;

private:
    friend class FieldMaskParser;
    bool m_all = false;
    QMap<QString, std::shared_ptr<FieldMask>> m_children;  // null pointer: whole value
};

}  // namespace fakedrive
