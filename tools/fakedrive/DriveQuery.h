#pragma once
// The part of Drive's search query language (files.list `q`) that clients send:
// 'X' in parents|owners|writers|readers, name / mimeType = != contains, fullText contains,
// trashed / starred / sharedWithMe = true|false, bare sharedWithMe, time comparisons with
// RFC 3339 dates, and / or / not and parentheses, strings in single quotes with \' and \\.

#include "tools/fakedrive/FakeDriveModel.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace fakedrive {

class DriveQuery {
public:
    // Empty when `q` does not parse; `error` says where. An empty `q` matches everything.
    static std::optional<DriveQuery> parse(const QString& q, QString* error);

    bool matches(const FakeAccount& account, const FakeFile& file) const;
    // Folders whose children hold every match, when the query says so ('X' in parents
    // and ...); absent when any file may match. "root" is given as is.
    std::optional<QStringList> candidateParents() const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;  // null: match everything
};

}  // namespace fakedrive
