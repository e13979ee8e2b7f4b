// performBatchActions against the fake Drive: how pending changes become batch calls, the
// split into batches Drive accepts, per-item failures, and the two flows' completions.

#include "KQGoogleDriveMutationFixture.h"

#include <QJsonDocument>
#include <QSet>

using dt::test::KQGoogleDriveMutationFixture;

namespace {

// ItemAction holds one item's pending change. Its original and current values and the
// delete/remove markers are public fields that the tests set directly. The protocol getters and
// setters just read and write them; only the identifier is private.
class ItemAction : public ItemActionProtocol {
public:
    explicit ItemAction(QString id) : id_(std::move(id)) {}
    QString identifier() const override { return id_; }
    void setIdentifier(const QString& v) override { id_ = v; }
    std::optional<bool> original_trashed() const override { return originalTrashed; }
    void setOriginal_trashed(std::optional<bool> v) override { originalTrashed = v; }
    std::optional<bool> trashed() const override { return trashedValue; }
    void setTrashed(std::optional<bool> v) override { trashedValue = v; }
    std::optional<bool> original_starred() const override { return originalStarred; }
    void setOriginal_starred(std::optional<bool> v) override { originalStarred = v; }
    std::optional<bool> starred() const override { return starredValue; }
    void setStarred(std::optional<bool> v) override { starredValue = v; }
    std::optional<QString> original_parentIdentifier() const override { return originalParent; }
    void setOriginal_parentIdentifier(std::optional<QString> v) override { originalParent = std::move(v); }
    std::optional<QString> parentIdentifier() const override { return parent; }
    void setParentIdentifier(std::optional<QString> v) override { parent = std::move(v); }
    std::optional<QString> original_name() const override { return originalName; }
    void setOriginal_name(std::optional<QString> v) override { originalName = std::move(v); }
    std::optional<QString> newname() const override { return name; }
    void setNewname(std::optional<QString> v) override { name = std::move(v); }
    std::optional<qint64> toDelete() const override { return deleteValue; }
    void setToDelete(std::optional<qint64> v) override { deleteValue = v; }
    std::optional<qint64> toRemove() const override { return removeValue; }
    void setToRemove(std::optional<qint64> v) override { removeValue = v; }
    std::optional<platform::Error> error() const override { return errorValue; }
    void setError(std::optional<platform::Error> v) override { errorValue = std::move(v); }

    // Unset fields stay nullopt, so a fresh ItemAction carries no change and each row sets only
    // what it tests.
    std::optional<bool> originalTrashed, trashedValue, originalStarred, starredValue;
    std::optional<QString> originalParent, parent, originalName, name;
    std::optional<qint64> deleteValue, removeValue;
    std::optional<platform::Error> errorValue;

private:
    QString id_;
};

// performBatchActions reports through two completions, one per flow. Each is appended as a Call,
// and the tests expect exactly two entries.
struct FlowCalls {
    struct Call {
        std::optional<platform::Error> error;
        QMap<QString, platform::Error> failed;
    };
    QList<Call> calls;

    KQGoogleDrive::BatchCompletion completion()
    {
        // The closure captures this, so the FlowCalls must outlive the batch.
        return [this](std::optional<platform::Error> error, QMap<QString, platform::Error> failed) {
            calls.append({std::move(error), std::move(failed)});
        };
    }
};

using Actions = QList<std::shared_ptr<ItemActionProtocol>>;

class KQGoogleDriveBatchTest : public KQGoogleDriveMutationFixture {
protected:
    void perform(const Actions& actions, const std::optional<QString>& permissionID, FlowCalls& flows)
    {
        drive->performBatchActions(actions, permissionID, flows.completion());
        // perform waits up to 60 s for both flows, then spins 50 ms so that a third, unexpected
        // completion is counted before the size check.
        ASSERT_TRUE(dt::test::waitUntil([&] { return flows.calls.size() >= 2; }, 60000));
        dt::test::spinFor(50);
        EXPECT_EQ(flows.calls.size(), 2);
    }

    // The calls that went out inside batches, in the order the server read them.
    QList<fakedrive::RequestLogEntry> batchCalls() const
    {
        QList<fakedrive::RequestLogEntry> calls;
        for (const auto& entry : server.requestLog()) {
            // Entries with a batchId are the parts the server unpacked from batch requests. The
            // batch POST itself and any direct requests are left out.
            if (!entry.batchId.isEmpty())
                calls.append(entry);
        }
        return calls;
    }
};

TEST_F(KQGoogleDriveBatchTest, EmptyActionListCallsBothFlowsAtOnceAndSendsNothing)
{
    FlowCalls flows;
    drive->performBatchActions({}, QStringLiteral("perm"), flows.completion());
    // With nothing to do, both completions run synchronously, so the size is checked right after
    // the call returns, without waiting.
    ASSERT_EQ(flows.calls.size(), 2);  // before it returns
    for (const auto& call : flows.calls) {
        EXPECT_FALSE(call.error);
        EXPECT_TRUE(call.failed.isEmpty());
    }
    // The pause gives a late or repeated completion time to appear; none may appear, and no
    // request may be sent.
    dt::test::spinFor(100);
    EXPECT_EQ(flows.calls.size(), 2);
    EXPECT_TRUE(server.requestLog().isEmpty());
}

TEST_F(KQGoogleDriveBatchTest, PendingChangesBecomeTheirDriveCalls)
{
    // The target folder is shared by all rows. Each row makes its own fresh file, so earlier
    // changes do not carry over.
    const QString folder = addFolder("Target");
    struct Row {
        const char* name;
        std::function<void(ItemAction&)> change;
        std::optional<QString> permissionID;
        QStringList methods;           // the calls sent for the item, in order
        QJsonObject body;              // of the update, when there is one
        QString addParents, removeParents;
    };
    const std::vector<Row> rows{
        {"rename and star share one resource",
         [](ItemAction& a) {
             a.name = "renamed.txt";
             a.starredValue = true;
         },
         std::nullopt, {"PATCH"}, QJsonObject{{"name", "renamed.txt"}, {"starred", true}}, {}, {}},
        {"a move out of the file provider's root names Drive's root",
         [&](ItemAction& a) {
             // A former parent given as the file provider's root identifier must show up as "root"
             // in removeParents.
             a.originalParent = "NSFileProviderRootContainerItemIdentifier";
             a.parent = folder;
         },
         std::nullopt, {"PATCH"}, QJsonObject{}, folder, "root"},
        {"a move without its former parent changes no parent",
         [&](ItemAction& a) { a.parent = folder; }, std::nullopt, {"PATCH"}, QJsonObject{}, {}, {}},
        {"a trash sends the trashed state",
         [](ItemAction& a) { a.trashedValue = true; }, std::nullopt, {"PATCH"}, QJsonObject{{"trashed", true}}, {}, {}},
        {"an item to delete and to trash is only deleted",
         [](ItemAction& a) {
             a.deleteValue = 1;
             a.trashedValue = true;
         },
         std::nullopt, {"DELETE"}, {}, {}, {}},
        {"a removal without a permission identifier is dropped",
         [](ItemAction& a) { a.removeValue = 1; }, std::nullopt, {}, {}, {}, {}},
        {"a removal with a permission identifier removes that permission",
         [](ItemAction& a) { a.removeValue = 1; }, QString("perm-42"), {"DELETE"}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = addFile("file.txt");
        auto action = std::make_shared<ItemAction>(id);
        row.change(*action);
        // The log is cleared after addFile, so only the batch's own parts are compared.
        server.clearRequestLog();
        FlowCalls flows;
        perform({action}, row.permissionID, flows);
        QStringList methods;
        const auto calls = batchCalls();
        for (const auto& call : calls)
            methods.append(call.method);
        EXPECT_EQ(methods, row.methods);
        // The dropped removal sends nothing, so there is nothing further to inspect.
        if (calls.isEmpty())
            continue;
        const QUrlQuery query(calls[0].rawQuery);
        // A PATCH goes to the file, a DELETE with a permission identifier goes to that permission,
        // and any other DELETE goes to the file itself.
        if (calls[0].method == "PATCH") {
            EXPECT_EQ(calls[0].path, "/drive/v3/files/" + id);
            EXPECT_EQ(calls[0].jsonBody.toObject(), row.body);
        } else if (row.permissionID) {
            EXPECT_EQ(calls[0].path, "/drive/v3/files/" + id + "/permissions/" + *row.permissionID);
        } else {
            EXPECT_EQ(calls[0].path, "/drive/v3/files/" + id);
        }
        // An empty expected value means the query must not carry that parameter; queryItemValue
        // gives an empty string when it is missing.
        EXPECT_EQ(query.queryItemValue("addParents"), row.addParents);
        EXPECT_EQ(query.queryItemValue("removeParents"), row.removeParents);
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

TEST_F(KQGoogleDriveBatchTest, ManyUpdatesGoOutInBatchesOfAHundredAndReportTheItemsThatFailed)
{
    Actions actions;
    QStringList ids;
    // 250 renames with at most a hundred per batch give batches of 100, 100 and 50. The sizes are
    // sorted because the map orders batches by id, not by sending order.
    for (int i = 0; i < 250; ++i) {
        ids.append(addFile(QStringLiteral("file-%1.txt").arg(i)));
        auto action = std::make_shared<ItemAction>(ids.last());
        action->name = QStringLiteral("renamed-%1.txt").arg(i);
        actions.append(action);
    }
    fakedrive::Fault refused;
    refused.status = 403;
    refused.reason = "insufficientFilePermissions";
    // Only the PATCH to file 137 is refused; the anchored pattern leaves every other file alone.
    server.injectFault("PATCH", "^/drive/v3/files/" + ids[137] + "$", refused);

    FlowCalls flows;
    perform(actions, std::nullopt, flows);

    QMap<QString, int> perBatch;
    for (const auto& call : batchCalls())
        ++perBatch[call.batchId];
    QList<int> sizes = perBatch.values();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{50, 100, 100}));

    // One flow reports the refused item; the other (no removals) reports nothing.
    const auto failing = std::find_if(flows.calls.cbegin(), flows.calls.cend(),
                                      [](const FlowCalls::Call& c) { return c.error.has_value(); });
    ASSERT_NE(failing, flows.calls.cend());
    EXPECT_EQ(failing->error->code, 403);
    EXPECT_EQ(failing->failed.keys(), QStringList{ids[137]});
    EXPECT_EQ(std::count_if(flows.calls.cbegin(), flows.calls.cend(),
                            [](const FlowCalls::Call& c) { return !c.error && c.failed.isEmpty(); }),
              1);

    // File 137 keeps its old name, while files at the edges of each batch (0, 99, 100, 199, 200,
    // 249) were renamed. So the failure stayed with its own item.
    EXPECT_EQ(server.file(email, ids[137]).value("name").toString(), "file-137.txt");
    for (int i : {0, 99, 100, 199, 200, 249})
        EXPECT_EQ(server.file(email, ids[i]).value("name").toString(), QStringLiteral("renamed-%1.txt").arg(i));
}

TEST_F(KQGoogleDriveBatchTest, RateLimitedPartsGoAgainInALaterBatchUntilTheRetriesAreSpent)
{
    struct Row {
        const char* name;
        int status;
        const char* reason;
        int faults;  // on each of the two limited items
        int triesEach;
        bool reported;
    };
    // The fixture allows two retries.
    const std::vector<Row> rows{
        {"403 user rate limit twice", 403, "userRateLimitExceeded", 2, 3, false},
        {"429 once", 429, "rateLimitExceeded", 1, 2, false},
        {"a limit that outlasts the retries", 403, "rateLimitExceeded", 10, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults and the log are cleared per row, so one row's leftover faults and requests cannot
        // leak into the next.
        server.clearFaults();
        server.clearRequestLog();
        Actions actions;
        QStringList ids;
        for (int i = 0; i < 4; ++i) {
            ids.append(addFile(QStringLiteral("file-%1.txt").arg(i)));
            auto action = std::make_shared<ItemAction>(ids.last());
            action->name = QStringLiteral("renamed-%1.txt").arg(i);
            actions.append(action);
        }
        const QStringList limited{ids[1], ids[3]};
        for (const QString& id : limited)
            server.injectFault("PATCH", "^/drive/v3/files/" + id + "$", fakedrive::Fault{row.status, row.reason, row.faults});

        FlowCalls flows;
        perform(actions, std::nullopt, flows);

        QMap<QString, QStringList> batchesOf;  // item -> the batches it went in
        for (const auto& call : batchCalls())
            batchesOf[call.path.section('/', -1)].append(call.batchId);
        for (const QString& id : ids) {
            const bool isLimited = limited.contains(id);
            EXPECT_EQ(batchesOf.value(id).size(), isLimited ? row.triesEach : 1) << id.toStdString();
            // A set the same size as the list means no try of an item shared a batch with another
            // try of it.
            EXPECT_EQ(QSet<QString>(batchesOf.value(id).cbegin(), batchesOf.value(id).cend()).size(),
                      batchesOf.value(id).size());  // each try in a batch of its own
            const QString name = server.file(email, id).value("name").toString();
            // Every name changes, except for the limited items in the row where the retries run
            // out.
            EXPECT_EQ(name.startsWith("renamed-"), !(isLimited && row.reported)) << name.toStdString();
        }
        const auto failing = std::find_if(flows.calls.cbegin(), flows.calls.cend(),
                                          [](const FlowCalls::Call& c) { return c.error.has_value(); });
        if (row.reported) {
            ASSERT_NE(failing, flows.calls.cend());
            EXPECT_EQ(failing->error->code, row.status);
            QStringList failed = failing->failed.keys();
            failed.sort();
            QStringList expected = limited;
            expected.sort();
            EXPECT_EQ(failed, expected);
        } else {
            EXPECT_EQ(failing, flows.calls.cend());
        }
    }
}

TEST_F(KQGoogleDriveBatchTest, AFailedDeletionBatchStillSendsTheUpdatesAndReportsItsError)
{
    const QString doomed = addFile("doomed.txt");
    const QString renamed = addFile("before.txt");
    auto deletion = std::make_shared<ItemAction>(doomed);
    deletion->deleteValue = 1;
    auto rename = std::make_shared<ItemAction>(renamed);
    rename->name = "after.txt";
    fakedrive::Fault refused;
    refused.status = 403;
    refused.reason = "insufficientFilePermissions";
    // The fault targets the batch endpoint itself. The rename still lands and only the doomed item
    // is reported, so the refused batch was the deletion's.
    server.injectFault("POST", "^/batch/drive/v3$", refused);

    FlowCalls flows;
    perform({deletion, rename}, std::nullopt, flows);
    EXPECT_EQ(server.file(email, renamed).value("name").toString(), "after.txt");
    // The doomed file still exists because its deletion never reached Drive.
    EXPECT_FALSE(server.file(email, doomed).isEmpty());
    const auto failing = std::find_if(flows.calls.cbegin(), flows.calls.cend(),
                                      [](const FlowCalls::Call& c) { return c.error.has_value(); });
    ASSERT_NE(failing, flows.calls.cend());
    EXPECT_EQ(failing->error->code, 403);
    EXPECT_EQ(failing->failed.keys(), QStringList{doomed});
}

}  // namespace
