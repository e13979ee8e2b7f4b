// The widget's timeline provider against the real account store, keychain and fake Drive:
// which list of which account an entry holds, in which order, and the one entry 15 minutes
// ahead that every timeline has.

#include "widget/GeneralModel.h"
#include "widget/Provider.h"
#include "widget/SimpleEntry.h"

#include "app/shared/CoordinatorModel.h"
#include "app/shared/IconDocumentBuilder.h"
#include "app/shared/UserModel.h"
#include "tests/widget/WidgetAccountsFixture.h"

#include <QMutex>
#include <QMutexLocker>
#include <optional>

using dt::test::waitUntil;
using platform::widgetkit::Timeline;
using platform::widgetkit::TimelineReloadPolicy;

namespace {

// A fixed clock makes entry dates exactly comparable: every timeline entry should be dated 10:15
// UTC, 900 s after this.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

class ProviderTest : public ::testing::Test, public dt::test::widget::WidgetAccounts {
protected:
    void SetUp() override
    {
        setUp();
        // Injected before any test calls the provider, so placeholder and timeline dates derive
        // from kNow.
        provider.now = [] { return kNow; };
    }
    void TearDown() override { tearDown(); }

    // The one timeline of `configuration`, as the provider completes it on whatever thread.
    std::optional<Timeline> timeline(const ConfigurationIntent& configuration)
    {
        // The completion may run on another thread, so `answer` and `calls` are touched only under
        // the mutex.
        QMutex mutex;
        std::optional<Timeline> answer;
        int calls = 0;
        provider.getTimeline(configuration, {}, [&](Timeline given) {
            QMutexLocker lock(&mutex);
            answer = std::move(given);
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] {
            QMutexLocker lock(&mutex);
            return answer.has_value();
        }));
        // A 50 ms pause after the first answer gives a duplicate completion time to arrive before
        // `calls` is checked.
        dt::test::spinFor(50);
        QMutexLocker lock(&mutex);
        EXPECT_EQ(calls, 1) << "the completion runs once";
        return answer;
    }

    static const SimpleEntry& onlyEntry(const Timeline& timeline)
    {
        EXPECT_EQ(timeline.entries.size(), 1);
        // Expects exactly one entry, then casts it to SimpleEntry by reference.
        return dynamic_cast<const SimpleEntry&>(*timeline.entries.first());
    }

    static QStringList names(const SimpleEntry& entry)
    {
        QStringList list;
        // Absent data and an empty list both give an empty list here; tests that care check
        // has_value() separately.
        for (const KQProviderItem& item : entry.data.value_or(QList<KQProviderItem>()))
            list << item.filenameNoExt;
        return list;
    }

    static ConfigurationIntent configured(std::optional<QString> account, std::optional<QString> type)
    {
        ConfigurationIntent intent;
        // The same string serves as both identifier and display text for account and type.
        if (account)
            intent.setAccount(Account(*account, *account));
        if (type)
            intent.setType(ViewType(*type, *type));
        return intent;
    }

    // Only these accounts are signed in now.
    void signInOnly(const QStringList& emails)
    {
        // Clears the stored user list before seeding, so an empty `emails` leaves no account
        // signed in.
        KQAuthUsers::shared().userDefaults().setStringList(KQAuthUsers::kUsersKey, {});
        for (const QString& email : emails)
            seedAccount(email);
    }

    Provider provider{&IconDocumentBuilder::shared(), &widget::GeneralModel::shared()};
};

TEST_F(ProviderTest, TheEntryHoldsTheChosenListOfTheChosenAccount)
{
    // The prefixes fix the sort order, so ann's e-mail sorts before bob's. `gone` exists only on
    // the fake server and is never signed in.
    const QString ann = uniqueEmail("a-ann"), bob = uniqueEmail("b-bob"), gone = uniqueEmail("0-gone");
    server.addAccount(gone);
    // Bob is seeded before ann, so choosing ann shows selection by smallest e-mail, not by
    // insertion order.
    signInOnly({bob, ann});
    addOpened(ann, "ann recent", 5);
    // Opened 5 and 50 minutes ago, so "ann recent" must come before "ann older".
    addOpened(ann, "ann older", 50);
    server.addFile(ann, {{"name", "ann starred"}, {"mimeType", "text/plain"}, {"starred", true}});
    // Owned by someone else, which places the file in ann's Shared list.
    server.addFile(ann, {{"name", "ann shared"},
                         {"mimeType", "text/plain"},
                         {"owners", QJsonArray{QJsonObject{{"emailAddress", "colleague@example.com"}}}}});
    addOpened(bob, "bob recent", 5);

    struct Row {
        const char* name;
        std::optional<QString> account;
        std::optional<QString> type;
        QStringList expected;
    };
    const std::vector<Row> rows{
        {"no view type is Recent, newest first", ann, std::nullopt, {"ann recent", "ann older"}},
        {"Recent", ann, "Recent", {"ann recent", "ann older"}},
        {"Starred", ann, "Starred", {"ann starred"}},
        {"Shared", ann, "Shared", {"ann shared"}},
        {"no account chosen: the smallest e-mail", std::nullopt, "Recent", {"ann recent", "ann older"}},
        {"the other account", bob, std::nullopt, {"bob recent"}},
        {"a signed-out account: the first one", gone, std::nullopt, {"ann recent", "ann older"}},
        {"e-mails are compared case-sensitively", bob.toUpper(), std::nullopt, {"ann recent", "ann older"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ConfigurationIntent intent = configured(row.account, row.type);
        const std::optional<Timeline> answer = timeline(intent);
        ASSERT_TRUE(answer);
        const SimpleEntry& entry = onlyEntry(*answer);
        ASSERT_TRUE(entry.data.has_value());
        EXPECT_EQ(names(entry), row.expected);
        EXPECT_EQ(entry.configuration.toJson(), intent.toJson()) << "the configuration is not changed";
        EXPECT_EQ(entry.date, kNow.addSecs(15 * 60));
        EXPECT_EQ(answer->policy.kind(), TimelineReloadPolicy::Kind::atEnd);
    }
    // Only the two signed-in accounts are loaded; `gone` is not among them.
    EXPECT_EQ(provider.model->userModel()->users.size(), 2);
    EXPECT_FALSE(provider.model->userModel()->selectedUser()) << "the widget never selects an account";
}

TEST_F(ProviderTest, ListsThatCannotBeShownAreEmptyOrAbsent)
{
    const QString ann = uniqueEmail("a-ann");
    signInOnly({});
    // Without accounts the data is absent, whatever the view type.
    for (const std::optional<QString>& type : {std::optional<QString>(), std::optional<QString>("Bogus")}) {
        const std::optional<Timeline> answer = timeline(configured(std::nullopt, type));
        ASSERT_TRUE(answer);
        EXPECT_FALSE(onlyEntry(*answer).data.has_value());
        EXPECT_EQ(onlyEntry(*answer).date, kNow.addSecs(15 * 60));
        EXPECT_EQ(answer->policy.kind(), TimelineReloadPolicy::Kind::atEnd);
    }

    signInOnly({ann});
    addOpened(ann, "report", 5);
    // An unknown list and a view type without identifier: empty, and Drive is not asked.
    ConfigurationIntent noIdentifier;
    noIdentifier.setType(ViewType(std::nullopt, "Recent"));
    // "Trash" is unknown, "starred" differs in case from "Starred", and noIdentifier has only
    // display text. Each must give empty data without a new list request.
    for (const ConfigurationIntent& intent : {configured(ann, "Trash"), configured(ann, "starred"), noIdentifier}) {
        const int before = listRequests(ann);
        const std::optional<Timeline> answer = timeline(intent);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(onlyEntry(*answer).data.has_value());
        EXPECT_TRUE(onlyEntry(*answer).data->isEmpty());
        EXPECT_EQ(listRequests(ann), before);
    }

    // Offline: empty, not absent.
    setOnline(false);
    const std::optional<Timeline> offline = timeline(configured(ann, "Recent"));
    ASSERT_TRUE(offline);
    ASSERT_TRUE(onlyEntry(*offline).data.has_value());
    EXPECT_TRUE(onlyEntry(*offline).data->isEmpty());
    setOnline(true);

    // A failed Drive request: empty too.
    server.injectFault("GET", "^/drive/v3/files$", fakedrive::Fault{400, "invalid", 10});
    const std::optional<Timeline> failed = timeline(configured(ann, "Recent"));
    ASSERT_TRUE(failed);
    ASSERT_TRUE(onlyEntry(*failed).data.has_value());
    EXPECT_TRUE(onlyEntry(*failed).data->isEmpty());
}

TEST_F(ProviderTest, ItemsAreNewestFirstAndEqualDatesKeepDrivesOrder)
{
    const QString ann = uniqueEmail("a-ann");
    signInOnly({ann});
    // Twelve opened files, two of them at the same moment; Drive answers ten.
    for (int minutes = 1; minutes <= 10; ++minutes)
        addOpened(ann, QString("file %1").arg(minutes, 2, 10, QChar('0')), minutes * 10);
    const QString same = QDateTime::currentDateTimeUtc().addSecs(-60 * 15).toString(Qt::ISODateWithMs);
    server.addFile(ann, {{"name", "twin one"}, {"mimeType", "text/plain"}, {"viewedByMeTime", same}});
    server.addFile(ann, {{"name", "twin two"}, {"mimeType", "text/plain"}, {"viewedByMeTime", same}});

    const std::optional<Timeline> answer = timeline(configured(ann, "Recent"));
    ASSERT_TRUE(answer);
    const SimpleEntry& entry = onlyEntry(*answer);
    ASSERT_TRUE(entry.data.has_value());
    ASSERT_EQ(entry.data->size(), 10) << "every record Drive gave is kept";
    for (qsizetype i = 1; i < entry.data->size(); ++i)
        EXPECT_GE(entry.data->at(i - 1).data->lastOpened, entry.data->at(i).data->lastOpened) << i;

    // Drive's own order of the twins, as the list delivers it.
    const auto coordinators = provider.coordinators(ann);
    ASSERT_FALSE(coordinators.isEmpty());
    QMutex mutex;
    std::optional<QStringList> delivered;
    coordinators.first()->databaseManager->widgetListForRecent([&](QList<GData> records) {
        QStringList order;
        for (const GData& record : records) {
            if (record.filename.startsWith("twin"))
                order << record.filename;
        }
        QMutexLocker lock(&mutex);
        delivered = order;
    });
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&mutex);
        return delivered.has_value();
    }));
    QStringList shown = names(entry).filter("twin");
    EXPECT_EQ(shown.size(), 2);
    // A stable sort keeps the twins in that delivered order.
    EXPECT_EQ(shown, *delivered);
}

TEST_F(ProviderTest, PlaceholderAndSnapshotAreEmptyAndAskNothing)
{
    const QString ann = uniqueEmail("a-ann");
    signInOnly({ann});
    addOpened(ann, "report", 5);

    // The placeholder is dated kNow and holds an empty list rather than absent data, with no
    // configuration parameters.
    const auto placeholder = std::dynamic_pointer_cast<const SimpleEntry>(provider.placeholder({}));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->date, kNow);
    ASSERT_TRUE(placeholder->data.has_value());
    EXPECT_TRUE(placeholder->data->isEmpty());
    EXPECT_TRUE(placeholder->configuration.parameterNames().isEmpty());

    std::shared_ptr<const platform::widgetkit::TimelineEntry> snapshot;
    const ConfigurationIntent intent = configured(ann, "Starred");
    provider.getSnapshot(intent, {}, [&](auto entry) { snapshot = entry; });
    // Checked immediately after the call, which proves the snapshot completion ran synchronously.
    ASSERT_TRUE(snapshot) << "at once, on the calling thread";
    const auto& simple = dynamic_cast<const SimpleEntry&>(*snapshot);
    EXPECT_EQ(simple.configuration.toJson(), intent.toJson());
    ASSERT_TRUE(simple.data.has_value());
    EXPECT_TRUE(simple.data->isEmpty());
    // Neither the placeholder nor the snapshot may trigger a Drive list request.
    EXPECT_EQ(listRequests(ann), 0);
}

}  // namespace
