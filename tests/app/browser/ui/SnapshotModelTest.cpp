// The snapshot model under QAbstractItemModelTester: what signals each kind of change sends
// (never a reset), that persistent indexes follow their rows, and that the rows always end
// as the snapshot given.

#include "app/browser/ui/SnapshotModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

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
    }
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
    later[1].data.modifiedTime = QDateTime::currentDateTimeUtc();
    Signals sent(model);
    model.apply(later);
    EXPECT_EQ(sent.removed.count() + sent.inserted.count() + sent.layout.count(), 0) << "the same row";
    ASSERT_EQ(sent.changed.count(), 1);
    EXPECT_EQ(sent.changed.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(sent.changed.at(0).at(1).value<QModelIndex>(), model.index(1, 2));
    EXPECT_EQ(model.rows().at(1).data.modifiedTime, later[1].data.modifiedTime);
}

}  // namespace
