// The snapshot model under QAbstractItemModelTester: what signals each kind of change sends
// (never a reset), that persistent indexes follow their rows, and that the rows always end
// as the snapshot given.

#include "app/browser/ui/SnapshotModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

KQProviderItem row(const QString& name, bool starred = false)
{
    GData data;
    data.identifier = "id-" + name;
    data.filename = name;
    data.mimeType = "text/plain";
    data.parentFolderID = "root";
    data.isStarred = starred;
    return KQProviderItem(data);
}

QList<KQProviderItem> rows(const QString& names)
{
    QList<KQProviderItem> list;
    for (const QChar c : names)
        list << row(QString(c));
    return list;
}

QString namesOf(const SnapshotModel& model)
{
    QString names;
    for (const KQProviderItem& item : model.rows())
        names += item.filenameNoExt;
    return names;
}

// Every structural signal one apply() sends.
struct Signals {
    explicit Signals(SnapshotModel& model)
        : removed(&model, &QAbstractItemModel::rowsRemoved), inserted(&model, &QAbstractItemModel::rowsInserted),
          layout(&model, &QAbstractItemModel::layoutChanged), reset(&model, &QAbstractItemModel::modelReset),
          changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy removed, inserted, layout, reset, changed;
};

TEST(SnapshotModelTest, EachChangeSendsTheLeastSignalsAndNeverAReset)
{
    struct Case {
        const char* name;
        QString before;
        QList<KQProviderItem> after;
        int removals, insertions, layouts;
    };
    QList<KQProviderItem> starredC = rows("abcde");
    starredC[2] = row("c", true);
    const std::vector<Case> cases = {
        {"a changed row is one removal and one insertion", "abcde", starredC, 1, 1, 0},
        {"a few rows in place of one", "abcde", rows("abxyzde"), 1, 1, 0},
        {"one row in place of a few", "abcdef", rows("axf"), 1, 1, 0},
        {"a reorder is one layout change only", "abcde", rows("edcba"), 0, 0, 1},
        {"gone rows go in runs", "abcdefg", rows("adg"), 2, 0, 0},
        {"new rows come in runs", "ace", rows("abxcdye"), 0, 2, 0},
        {"removal, reorder and insertion together", "abcd", rows("dxba"), 1, 1, 1},
        {"from nothing", "", rows("abc"), 0, 1, 0},
        {"to nothing", "abc", {}, 1, 0, 0},
        {"the same snapshot sends nothing", "abc", rows("abc"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotModel model(3);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(rows(c.before));
        Signals sent(model);
        model.apply(c.after);
        EXPECT_EQ(sent.removed.count(), c.removals);
        EXPECT_EQ(sent.inserted.count(), c.insertions);
        EXPECT_EQ(sent.layout.count(), c.layouts);
        EXPECT_EQ(sent.reset.count(), 0);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_TRUE(model.checkConsistency());
    }
}

// Rows handed on as copies of the shown ones share their data with them, and most are
// compared by that alone: a copy edited in place must still read as changed.
TEST(SnapshotModelTest, ACopyOfTheShownRowsEditedInPlaceIsNoticed)
{
    enum Seen { asNewRow, redrawn, unchanged };
    struct Case {
        const char* name;
        std::function<void(KQProviderItem&)> edit;
        Seen seen;
    };
    const std::vector<Case> cases = {
        {"starred", [](KQProviderItem& r) { r.data->isStarred = true; }, asNewRow},
        {"trashed", [](KQProviderItem& r) { r.data->trashed = true; }, asNewRow},
        {"uploading", [](KQProviderItem& r) { r.data->isUploading = true; }, asNewRow},
        {"downloading", [](KQProviderItem& r) { r.data->isDownloading = true; }, asNewRow},
        {"renamed", [](KQProviderItem& r) { r.filename += "x"; }, asNewRow},
        {"size", [](KQProviderItem& r) { r.data->size = 42; }, redrawn},
        {"shared", [](KQProviderItem& r) { r.data->isShared = true; }, redrawn},
        {"modified", [](KQProviderItem& r) { r.data->modifiedTime = QDateTime::currentDateTimeUtc(); }, redrawn},
        {"opened", [](KQProviderItem& r) { r.data->lastOpened = QDateTime::currentDateTimeUtc(); }, redrawn},
        {"kind", [](KQProviderItem& r) { r.data->mimeType = "image/png"; }, redrawn},
        {"shortcut's kind", [](KQProviderItem& r) { r.data->shortcut_targetMimeType = "image/png"; }, redrawn},
        {"capabilities", [](KQProviderItem& r) { r.data->capabilities.insert("canRename", false); }, redrawn},
        {"the same name in another string", [](KQProviderItem& r) { r.filename = QString(r.filename.constData(), r.filename.size()); },
         unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotModel model(2);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(rows("abc"));
        QList<KQProviderItem> later = model.rows();
        c.edit(later[1]);
        Signals sent(model);
        model.apply(later);
        EXPECT_EQ(sent.removed.count() + sent.inserted.count(), c.seen == asNewRow ? 2 : 0);
        EXPECT_EQ(sent.changed.count(), c.seen == redrawn ? 1 : 0);
        EXPECT_TRUE(model.checkConsistency());
        const GData& shown = model.rows().at(1).data;
        EXPECT_EQ(model.rows().at(1), later[1]);
        EXPECT_EQ(shown.size, later[1].data->size);
        EXPECT_EQ(shown.isShared, later[1].data->isShared);
        EXPECT_EQ(shown.modifiedTime, later[1].data->modifiedTime);
        EXPECT_EQ(shown.lastOpened, later[1].data->lastOpened);
        EXPECT_EQ(shown.mimeType, later[1].data->mimeType);
        EXPECT_EQ(shown.shortcut_targetMimeType, later[1].data->shortcut_targetMimeType);
        EXPECT_EQ(shown.capabilities, later[1].data->capabilities);
    }
}

TEST(SnapshotModelTest, RowsOfFindsTheFirstEqualRowAndFollowsEveryChange)
{
    SnapshotModel model(1);
    model.apply(rows("abcdeab"));
    const auto find = [&model](const QList<KQProviderItem>& items) {
        return model.rowsOf(QSet<KQProviderItem>(items.begin(), items.end()));
    };
    // Equal rows built apart (no data shared with the shown ones), more than the few looked
    // up one by one; a starred "c" is another row and is not found.
    QList<KQProviderItem> wanted = rows("eabdz");
    wanted << row("c", true);
    EXPECT_EQ(find(wanted), (QList<int>{0, 1, 3, 4}));
    EXPECT_EQ(find(model.rows()), (QList<int>{0, 1, 2, 3, 4})) << "copies of the shown rows";

    model.apply(rows("zedcba"));
    EXPECT_EQ(find(wanted), (QList<int>{0, 1, 2, 4, 5}));
    QList<KQProviderItem> starred = rows("zedcba");
    starred[3] = row("c", true);
    model.apply(starred);
    EXPECT_EQ(find(wanted), (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(model.checkConsistency());

    // A set longer than the look-ahead, every other name missing from the shown rows.
    const QString shown = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    model.apply(rows(shown));
    QList<KQProviderItem> many;
    QList<int> expected;
    for (int k = 0; k < shown.size(); ++k) {
        many << row(k % 2 == 0 ? QString(shown[k]) : QString(shown[k]) + "-gone");
        if (k % 2 == 0)
            expected << k;
    }
    EXPECT_EQ(find(many), expected);
}

TEST(SnapshotModelTest, PersistentIndexesFollowTheirRows)
{
    SnapshotModel model(2);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(rows("abcdef"));
    const QPersistentModelIndex b(model.index(1, 1));
    const QPersistentModelIndex e(model.index(4, 0));
    const QPersistentModelIndex f(model.index(5, 0));

    model.apply(rows("xfyeb"));  // a, c, d gone; order reversed; x, y new
    EXPECT_EQ(namesOf(model), "xfyeb");
    EXPECT_EQ(b.row(), 4);
    EXPECT_EQ(b.column(), 1);
    EXPECT_EQ(e.row(), 3);
    EXPECT_EQ(f.row(), 1);

    model.apply(rows("xy"));
    EXPECT_FALSE(b.isValid()) << "a removed row's index is gone";
}

TEST(SnapshotModelTest, EqualRowsAreMatchedInTurn)
{
    SnapshotModel model(1);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(rows("aba"));
    const QPersistentModelIndex firstA(model.index(0, 0));
    const QPersistentModelIndex secondA(model.index(2, 0));
    model.apply(rows("aab"));
    EXPECT_EQ(namesOf(model), "aab");
    EXPECT_EQ(firstA.row(), 0);
    EXPECT_EQ(secondA.row(), 1);
    model.apply(rows("ba"));
    EXPECT_EQ(namesOf(model), "ba");
}

TEST(SnapshotModelTest, AKeptRowWithNewDatesIsRedrawnInPlace)
{
    SnapshotModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(rows("abc"));
    QList<KQProviderItem> later = rows("abc");
    later[1].data->modifiedTime = QDateTime::currentDateTimeUtc();
    Signals sent(model);
    model.apply(later);
    EXPECT_EQ(sent.removed.count() + sent.inserted.count() + sent.layout.count(), 0) << "the same row";
    ASSERT_EQ(sent.changed.count(), 1);
    EXPECT_EQ(sent.changed.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(sent.changed.at(0).at(1).value<QModelIndex>(), model.index(1, 2));
    EXPECT_EQ(model.rows().at(1).data->modifiedTime, later[1].data->modifiedTime);
}

// For each of `after`, its row in `before` by identifier, as the page model works it out.
std::vector<int> rowsBefore(const QList<KQProviderItem>& before, const QList<KQProviderItem>& after)
{
    std::vector<int> found;
    for (const KQProviderItem& item : after) {
        const auto at = std::find(before.begin(), before.end(), item);
        found.push_back(at == before.end() ? -1 : int(at - before.begin()));
    }
    return found;
}

QList<KQProviderItem> numbered(int count, int step, int offset = 0)
{
    QList<KQProviderItem> list;
    for (int k = 0; k < count; ++k)
        list << row(QString::number(offset + k * step));
    return list;
}

// Told where each row stood, the model moves rows without comparing them, but only when it
// shows the very list the hint is about; afterwards it shares the snapshot's list.
TEST(SnapshotModelTest, AHintOfWhereRowsStoodIsUsedOnlyForTheListShown)
{
    // Every other of 200 rows kept, a new one beside each: 200 runs of changes.
    QList<KQProviderItem> scattered;
    for (int k = 0; k < 200; ++k) {
        if (k % 2 == 0)
            scattered << row(QString::number(k));
        scattered << row("new " + QString::number(k));
    }
    struct Case {
        const char* name;
        QList<KQProviderItem> before, after;
        bool hintForAnotherList;
        int removals, insertions, layouts;
        int movedFrom, movedTo;  // a persistent index's row before and after; -1 when gone
    };
    const std::vector<Case> cases = {
        {"a reorder is one layout change", rows("abcdef"), rows("fedcba"), false, 0, 0, 1, 1, 4},
        {"changes in many runs replace every row at once", numbered(200, 1), scattered, false, 1, 1, 0, 1, -1},
        {"a few changes go in runs", rows("abcde"), rows("abxde"), false, 1, 1, 0, 3, 3},
        {"rows gone in two runs, the rest in order", rows("abcdefgh"), rows("abdfxgh"), false, 2, 1, 0, 6, 5},
        // A search's results, then the folder they came from: most rows new, in two runs.
        {"many new rows in a few runs", rows("cd"), rows("abcdefgh"), false, 0, 2, 0, 1, 3},
        {"removal, reorder and insertion in runs", rows("abcd"), rows("dxba"), false, 1, 1, 1, 3, 0},
        {"a hint about another list is ignored", rows("abcdef"), rows("fedcba"), true, 0, 0, 1, 1, 4},
        {"a new listing keeping no row", rows("abc"), rows("xyz"), false, 1, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotModel model(2);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(c.before);
        ASSERT_EQ(model.rows().constData(), c.before.constData()) << "the model shares the list it was given";
        const QPersistentModelIndex followed(model.index(c.movedFrom, 1));
        // A detached copy holds equal rows in another list: its hint is not the shown list's.
        QList<KQProviderItem> previous = c.before;
        if (c.hintForAnotherList)
            previous.detach();
        std::vector<int> hint = rowsBefore(c.before, c.after);
        if (c.hintForAnotherList)
            std::reverse(hint.begin(), hint.end());  // wrong for the shown rows
        Signals sent(model);
        model.apply(c.after, previous, hint, false);
        EXPECT_EQ(sent.removed.count(), c.removals);
        EXPECT_EQ(sent.inserted.count(), c.insertions);
        EXPECT_EQ(sent.layout.count(), c.layouts);
        EXPECT_EQ(sent.reset.count(), 0);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(model.rows().constData(), c.after.constData());
        EXPECT_TRUE(model.checkConsistency());
        if (c.movedTo < 0) {
            EXPECT_FALSE(followed.isValid());
        } else {
            EXPECT_EQ(followed.row(), c.movedTo);
            EXPECT_EQ(followed.column(), 1);
        }
    }
}

// Rows that go while the rest keep their order are taken out of what the views see one run at
// a time; what a view reads after each removal is the rows it has been told of so far.
TEST(SnapshotModelTest, ViewsReadTheRowsLeftAfterEachRemovalOfAHintedChange)
{
    SnapshotModel model(2);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<KQProviderItem> before = rows("abcdefgh");
    const QList<KQProviderItem> after = rows("abdfxgh");
    model.apply(before);
    QStringList seen;
    const auto shown = [&] {
        QString names;
        for (int r = 0; r < model.rowCount(); ++r)
            names += model.item(r)->filenameNoExt;
        seen << names;
    };
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, shown);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, shown);
    model.apply(after, before, rowsBefore(before, after), false);
    EXPECT_EQ(seen, (QStringList{"abcdfgh", "abdfgh", "abdfxgh"}));
    EXPECT_EQ(namesOf(model), "abdfxgh");
    EXPECT_TRUE(model.checkConsistency());
}

}  // namespace
