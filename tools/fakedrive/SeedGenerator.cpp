/*
 * Builds deterministic Drive items from an index and adds them to a FakeDriveModel, either all
 * directly in one new folder or spread breadth first through a tree of new folders. item decides
 * each field from arithmetic on the index alone, so the same prefix and index always give the same
 * id, name, type, times, star and size. seed runs that on a private model and writes the model's
 * files back out in the seed document's shape, leaving out the account's root.
 */
#include "tools/fakedrive/SeedGenerator.h"

#include <QJsonArray>

namespace fakedrive {

namespace {

// A fixed starting time, so every generated timestamp is the same from run to run.
const QDateTime kEpoch(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

// The index is zero-padded to 10 digits after the prefix and the whole is left-padded with 'x' up
// to 33; a 9-character prefix plus "0000000042" is 19 characters, so 14 'x' come first. Longer
// results are not cut.
QString idFor(const QString& prefix, int index)
{
    // 33 characters like Drive's, unique per prefix and index.
    return (prefix + QStringLiteral("%1").arg(index, 10, 10, QLatin1Char('0'))).rightJustified(33, QLatin1Char('x'));
}

}  // namespace

// Worked example, index 14: created 840 s and modified 1260 s after the epoch, viewed at 1680 s
// (14 is a multiple of 7), not starred, kind 14 gives a plain file, e = 6 gives "File 000014.mp4"
// as video/mp4, size 1024 + 110866 = 111890.
QJsonObject SeedGenerator::item(const QString& idPrefix, int index, const QString& parentId)
{
    static const char* const extensions[] = {"txt", "pdf", "jpg", "png", "docx", "zip", "mp4", "csv"};
    static const char* const mimeTypes[] = {"text/plain", "application/pdf", "image/jpeg", "image/png",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/zip", "video/mp4", "text/csv"};
    QJsonObject o{{"id", idFor(idPrefix, index)},
                  {"parents", QJsonArray{parentId}},
                  {"createdTime", FakeDriveModel::rfc3339(kEpoch.addSecs(qint64(index) * 60))},
                  {"modifiedTime", FakeDriveModel::rfc3339(kEpoch.addSecs(qint64(index) * 90))}};
    // Only every 7th item has a view time, and only every 13th is starred; index 0 gets both.
    if (index % 7 == 0)
        o.insert("viewedByMeTime", FakeDriveModel::rfc3339(kEpoch.addSecs(qint64(index) * 120)));
    if (index % 13 == 0)
        o.insert("starred", true);
    // Of each 20 indexes, one is a folder, one a Google document, one a Google sheet and the other
    // 17 plain files.
    const int kind = index % 20;
    const QString number = QStringLiteral("%1").arg(index, 6, 10, QLatin1Char('0'));
    if (kind == 0) {
        o.insert("name", "Folder " + number);
        o.insert("mimeType", kFolderMimeType);
    } else if (kind == 1) {
        o.insert("name", "Document " + number);
        o.insert("mimeType", "application/vnd.google-apps.document");
    } else if (kind == 2) {
        o.insert("name", "Sheet " + number);
        o.insert("mimeType", "application/vnd.google-apps.spreadsheet");
    } else {
        // The extension cycles on index % 8, apart from the cycle of 20, so each extension turns
        // up across the plain files; extensions and mimeTypes must stay in the same order.
        const int e = index % 8;
        o.insert("name", QStringLiteral("File %1.%2").arg(number, QLatin1String(extensions[e])));
        o.insert("mimeType", QLatin1String(mimeTypes[e]));
        // The size stays between 1024 bytes and 1024 bytes plus 4 MiB, and is written as a decimal
        // string the way Drive's JSON carries sizes.
        o.insert("size", QString::number(1024 + (qint64(index) * 7919) % (4 * 1024 * 1024)));
    }
    return o;
}

// When the model refuses the folder, its empty id is answered and no items are added.
QString SeedGenerator::addFlatFolder(FakeDriveModel& model, const QString& email, const QString& parentId,
                                     const QString& name, int count)
{
    const QString folder = model.addFile(email, {{"name", name}, {"mimeType", kFolderMimeType}, {"parents", QJsonArray{parentId}}});
    if (folder.isEmpty())
        return {};
    // The first 8 characters of the folder's id go into every item id, so items of different
    // folders differ; 'f' here and 't' in addTree keep flat and tree items apart.
    const QString prefix = folder.left(8) + QLatin1Char('f');
    for (int i = 0; i < count; ++i)
        model.addFile(email, item(prefix, i, folder));
    return folder;
}

QString SeedGenerator::addTree(FakeDriveModel& model, const QString& email, const QString& parentId,
                               const QString& name, int count, int fanout)
{
    const QString top = model.addFile(email, {{"name", name}, {"mimeType", kFolderMimeType}, {"parents", QJsonArray{parentId}}});
    // With a fanout under 1 the folder is made empty; a failed folder gives an empty id.
    if (top.isEmpty() || fanout < 1)
        return top;
    const QString prefix = top.left(8) + QLatin1Char('t');
    // Breadth first: every folder made becomes a place for later items.
    QStringList folders = {top};
    QHash<QString, int> filled;
    qsizetype current = 0;
    for (int i = 0; i < count; ++i) {
        // Moves on to the first folder with room. When every folder is full, the last folder made
        // keeps taking items past the fanout.
        while (filled.value(folders[current]) >= fanout && current + 1 < folders.size())
            ++current;
        const QString parent = folders[current];
        QJsonObject o = item(prefix, i, parent);
        // Every 5th item becomes a folder, whatever kind item chose, and loses its size. With
        // fanout 3: items 0–2 go into the top folder (0 being a folder), items 3–5 into folder 0,
        // item 6 into folder 5.
        if (i % 5 == 0) {
            o.insert("mimeType", kFolderMimeType);
            o.insert("name", QStringLiteral("Folder %1").arg(i, 6, 10, QLatin1Char('0')));
            o.remove("size");
        }
        const QString id = model.addFile(email, o);
        // Counted against its parent whether or not the model accepted the item.
        filled[parent] += 1;
        if (i % 5 == 0)
            folders.append(id);
    }
    return top;
}

// A throwaway model, so generating a seed touches no running server's data.
QJsonObject SeedGenerator::seed(const QString& email, int count, int fanout)
{
    FakeDriveModel model;
    model.addAccount(email);
    const QString name = QStringLiteral("%1 items").arg(count);
    if (fanout > 0)
        addTree(model, email, "root", name, count, fanout);
    else
        addFlatFolder(model, email, "root", name, count);
    const FakeAccount* a = model.account(email);
    QJsonArray files;
    // The account's root is left out; only the generated folder and what lies under it are
    // written.
    for (const FakeFile& f : a->files) {
        if (f.id == a->rootId)
            continue;
        QJsonObject o{{"id", f.id}, {"name", f.name}, {"mimeType", f.mimeType},
                      {"parents", QJsonArray::fromStringList(f.parents)},
                      {"createdTime", FakeDriveModel::rfc3339(f.createdTime)},
                      {"modifiedTime", FakeDriveModel::rfc3339(f.modifiedTime)}};
        if (f.viewedByMeTime.isValid())
            o.insert("viewedByMeTime", FakeDriveModel::rfc3339(f.viewedByMeTime));
        if (f.starred)
            o.insert("starred", true);
        // A size appears only when positive, so folders and Google documents carry none.
        if (f.size > 0)
            o.insert("size", QString::number(f.size));
        files.append(o);
    }
    // The same shape a seed file has: an "accounts" array, here with one entry holding its email,
    // root id and files.
    return QJsonObject{{"accounts", QJsonArray{QJsonObject{{"email", email}, {"rootId", a->rootId}, {"files", files}}}}};
}

}  // namespace fakedrive
