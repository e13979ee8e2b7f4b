#pragma once
// Large Drives for benchmarks and manual runs: a flat folder of N items (10,000 or
// 100,000) or a tree of N items, with a realistic mix of folders, files, Google documents,
// shortcuts, stars and view times. Names and ids are deterministic, so two runs list the
// same pages; file bytes are generated on download, never held.

#include "tools/fakedrive/FakeDriveModel.h"

#include <QJsonObject>
#include <QString>

namespace fakedrive {

class SeedGenerator {
public:
    // A folder `name` under `parentId` holding `count` items directly. Answers the folder's id.
    static QString addFlatFolder(FakeDriveModel& model, const QString& email, const QString& parentId,
                                 const QString& name, int count);
    // A folder `name` holding `count` items in all, at most `fanout` per folder.
    static QString addTree(FakeDriveModel& model, const QString& email, const QString& parentId,
                           const QString& name, int count, int fanout);
    // The same as a seed document: one account with a flat folder (fanout 0) or a tree.
    static QJsonObject seed(const QString& email, int count, int fanout);

private:
    static QJsonObject item(const QString& idPrefix, int index, const QString& parentId);
};

}  // namespace fakedrive
