// The configuration handler against a real shared suite whose account list other programs
// write: the accounts as stored, or none when the list is unreadable, the fixed view types
// and appearances whatever the intent, the widget's fallbacks as defaults, and every
// completion once, at once, on the caller's thread, through the typed operations and the
// system's by-name request alike.

#include "intents/IntentHandler.h"

#include "driveaccess/KQAuthUsers.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using platform::intents::INObject;

namespace {

// Points XDG_CONFIG_HOME at one temporary directory for the whole suite, so the shared defaults
// file these tests write lives there and not in the user's configuration.
class IntentHandlerTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so every later shared().filePath() resolves inside the
    // temporary directory.
    static void SetUpTestSuite()
    {
        config = new QTemporaryDir;
        ASSERT_TRUE(config->isValid());
        qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the directory along with the file the tests wrote.
        delete config;
        config = nullptr;
    }

    // The shared suite's file as another program leaves it: `entry` is the stored form of
    // the account list, none for a suite without it.
    static void storeAccounts(const char* entry)
    {
        // QSaveFile replaces the whole file at commit; a webbrowser entry is always written beside
        // the account list so a test can check it survives.
        const QString path = platform::UserDefaults::shared().filePath();
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray other = R"("webbrowser": {"type": "string", "value": "firefox.desktop"})";
        // With an entry, the file holds webbrowser plus kqgoogletauth set to the raw entry text;
        // without one, only webbrowser, for a suite lacking the account list.
        file.write(entry ? "{" + other + ", \"kqgoogletauth\": " + QByteArray(entry) + "}" : "{" + other + "}");
        ASSERT_TRUE(file.commit());
    }

    // The collection's items as (identifier, display) pairs, and how often the completion ran.
    template <class T>
    struct Answer {
        int calls = 0;
        bool sameThread = false;
        bool error = false;
        int sections = 0;
        std::optional<QString> title;
        QList<std::pair<QString, QString>> items;
    };

    // The completion records each run and whether it ran on the calling thread; because answer is
    // read right after call returns, a completion deferred to later would show zero calls.
    template <class T, class Call>
    static Answer<T> ask(Call call)
    {
        Answer<T> answer;
        const QThread* caller = QThread::currentThread();
        call([&](std::optional<platform::intents::INObjectCollection<T>> collection,
                 std::optional<ConfigurationIntentError> error) {
            ++answer.calls;
            answer.sameThread = QThread::currentThread() == caller;
            // error is recorded even when a collection also arrives, and a missing collection
            // leaves sections at 0 and items empty.
            answer.error = error.has_value();
            if (!collection)
                return;
            answer.sections = int(collection->sections().size());
            if (answer.sections > 0)
                answer.title = collection->sections().first().title;
            for (const T& item : collection->allItems())
                answer.items.append({item.identifier.value_or("<none>"), item.displayString});
        });
        return answer;
    }

    static QTemporaryDir* config;
    IntentHandler handler;
};

QTemporaryDir* IntentHandlerTest::config = nullptr;

using Pairs = QList<std::pair<QString, QString>>;

// Intents the handler must not read: empty, fully set, and set to values it never offers.
std::vector<ConfigurationIntent> intents()
{
    // full sets an account, view type and appearance, and odd sets a view type and an appearance
    // without identifier that the handler never offers; none may change the answers.
    ConfigurationIntent full;
    full.setAccount(Account("z@example.com", "z@example.com"));
    full.setType(ViewType("Starred", "Starred"));
    full.setAppearance(Appearance("2", "Dark"));
    ConfigurationIntent odd;
    odd.setType(ViewType("Trash", "Trash"));
    odd.setAppearance(Appearance(std::nullopt, "?"));
    return {ConfigurationIntent(), full, odd};
}

TEST_F(IntentHandlerTest, TheKeyIsTheOneTheAccountManagerWrites)
{
    // STREQ compares the two keys by content, so they must spell the same string.
    EXPECT_STREQ(IntentHandler::kAccountsKey, KQAuthUsers::kUsersKey);
}

TEST_F(IntentHandlerTest, AccountsAreOfferedAsStoredOrNotAtAll)
{
    struct Row {
        const char* name;
        const char* stored;
        Pairs expected;
    };
    // Order, duplicates and the empty string pass through as stored; any non-string element or a
    // non-list value gives one empty section, never an error.
    const std::vector<Row> table{
        {"two e-mails in reverse alphabetical order keep their order",
         R"({"type": "stringList", "value": ["zoe@example.com", "ann@example.com"]})",
         {{"zoe@example.com", "zoe@example.com"}, {"ann@example.com", "ann@example.com"}}},
        {"duplicates and an empty string are offered as stored",
         R"({"type": "stringList", "value": ["b@example.com", "", "b@example.com"]})",
         {{"b@example.com", "b@example.com"}, {"", ""}, {"b@example.com", "b@example.com"}}},
        {"markup is plain text", R"({"type": "stringList", "value": ["<b>x</b>@example.com"]})",
         {{"<b>x</b>@example.com", "<b>x</b>@example.com"}}},
        {"a string and a number: no account", R"({"type": "stringList", "value": ["a@example.com", 5]})", {}},
        {"a string and null: no account", R"({"type": "stringList", "value": ["a@example.com", null]})", {}},
        {"not a list: no account", R"({"type": "string", "value": "a@example.com"})", {}},
        {"an empty list", R"({"type": "stringList", "value": []})", {}},
        {"key absent", nullptr, {}},
    };
    // Each stored form is checked against all three intents, since the answer must not depend on
    // the intent.
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        storeAccounts(row.stored);
        for (const ConfigurationIntent& intent : intents()) {
            const auto answer = ask<Account>([&](auto completion) {
                handler.provideAccountOptionsCollection(intent, completion);
            });
            EXPECT_EQ(answer.calls, 1);
            EXPECT_TRUE(answer.sameThread);
            EXPECT_FALSE(answer.error);
            EXPECT_EQ(answer.sections, 1) << "one section";
            EXPECT_EQ(answer.title, std::nullopt) << "without a title";
            EXPECT_EQ(answer.items, row.expected);
        }
        // Nothing written back.
        EXPECT_EQ(platform::UserDefaults::shared().string("webbrowser"), QString("firefox.desktop"));
    }
}

TEST_F(IntentHandlerTest, ViewTypesAndAppearancesAreFixedWhateverTheIntentAndTheAccounts)
{
    // The fixed options as identifier and title; appearance identifiers are digits from 0 for
    // Auto.
    const Pairs types{{"Recent", "Recent"}, {"Starred", "Starred"}, {"Shared", "Shared"}};
    const Pairs appearances{{"0", "Auto"}, {"1", "Light"}, {"2", "Dark"}};
    // Absent, unreadable and readable account lists, to show that types and appearances never
    // depend on them.
    for (const char* stored : {static_cast<const char*>(nullptr), R"({"type": "stringList", "value": ["a", 1]})",
                               R"({"type": "stringList", "value": ["a@example.com"]})"}) {
        SCOPED_TRACE(stored ? stored : "key absent");
        storeAccounts(stored);
        for (const ConfigurationIntent& intent : intents()) {
            const auto type = ask<ViewType>([&](auto completion) {
                handler.provideTypeOptionsCollection(intent, completion);
            });
            const auto appearance = ask<Appearance>([&](auto completion) {
                handler.provideAppearanceOptionsCollection(intent, completion);
            });
            EXPECT_EQ(type.calls, 1);
            EXPECT_EQ(appearance.calls, 1);
            EXPECT_TRUE(type.sameThread && appearance.sameThread);
            EXPECT_FALSE(type.error || appearance.error);
            EXPECT_EQ(type.sections, 1);
            EXPECT_EQ(appearance.sections, 1);
            EXPECT_EQ(type.items, types);
            EXPECT_EQ(appearance.items, appearances);
        }
    }
}

TEST_F(IntentHandlerTest, TheSystemAsksByParameterNameAndGetsTheSameOptions)
{
    storeAccounts(R"({"type": "stringList", "value": ["zoe@example.com", "ann@example.com"]})");
    struct Row {
        const char* parameter;
        Pairs expected;
    };
    // Unknown names, including the empty one, still complete once, with no items and no error.
    const std::vector<Row> table{
        {"account", {{"zoe@example.com", "zoe@example.com"}, {"ann@example.com", "ann@example.com"}}},
        {"type", {{"Recent", "Recent"}, {"Starred", "Starred"}, {"Shared", "Shared"}}},
        {"appearance", {{"0", "Auto"}, {"1", "Light"}, {"2", "Dark"}}},
        {"colour", {}},
        {"", {}},
    };
    // The principal object handles the intent itself.
    EXPECT_EQ(handler.handlerForIntent(ConfigurationIntent()), &handler);
    for (const Row& row : table) {
        SCOPED_TRACE(row.parameter);
        int calls = 0;
        Pairs items;
        bool error = false;
        handler.provideOptionsCollection(
            row.parameter, ConfigurationIntent(),
            [&](std::optional<platform::intents::INObjectCollection<INObject>> collection, std::optional<QString> e) {
                ++calls;
                error = e.has_value();
                // A missing collection counts as no items.
                for (const INObject& item : collection ? collection->allItems() : QList<INObject>())
                    items.append({item.identifier.value_or("<none>"), item.displayString});
            });
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(error);
        EXPECT_EQ(items, row.expected);
    }
}

TEST_F(IntentHandlerTest, TheDefaultsAreWhatTheWidgetShowsWhileNothingIsChosen)
{
    struct Row {
        const char* name;
        const char* stored;
        std::optional<QString> account;
    };
    // The default account is the e-mail that sorts first, not the first one stored; an unreadable
    // or absent list gives no default.
    const std::vector<Row> table{
        {"the e-mail that sorts first, not the first stored",
         R"({"type": "stringList", "value": ["zoe@example.com", "ann@example.com", "bob@example.com"]})",
         "ann@example.com"},
        {"an unreadable list: no account", R"({"type": "stringList", "value": ["a@example.com", 5]})", std::nullopt},
        {"key absent: no account", nullptr, std::nullopt},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        storeAccounts(row.stored);
        for (const ConfigurationIntent& intent : intents()) {
            const std::optional<Account> account = handler.defaultAccount(intent);
            // Both the identifier and the display string of the default are the e-mail itself.
            EXPECT_EQ(account ? account->identifier : std::nullopt, row.account);
            EXPECT_EQ(account ? std::optional(account->displayString) : std::nullopt, row.account);
            EXPECT_EQ(handler.defaultType(intent), ViewType("Recent", "Recent"));
            EXPECT_EQ(handler.defaultAppearance(intent), Appearance("0", "Auto"));
            // The system's by-name request gives the same.
            EXPECT_EQ(handler.defaultValue("account", intent), account);
            EXPECT_EQ(handler.defaultValue("type", intent), handler.defaultType(intent));
            EXPECT_EQ(handler.defaultValue("appearance", intent), handler.defaultAppearance(intent));
            EXPECT_EQ(handler.defaultValue("colour", intent), std::nullopt);
        }
    }
}

TEST_F(IntentHandlerTest, TheOtherOptionalOperationsStayUnanswered)
{
    // Through the ConfigurationIntentHandling reference, both completions must run before the
    // calls return: provideAccountOptions with no account list, handleConfiguration with response
    // code 0.
    ConfigurationIntentHandling& handling = handler;
    int calls = 0;
    handling.provideAccountOptions(ConfigurationIntent(), [&](std::optional<QList<Account>> accounts, auto) {
        ++calls;
        EXPECT_EQ(accounts, std::nullopt);
    });
    handling.handleConfiguration(ConfigurationIntent(), [&](ConfigurationIntentResponse response) {
        ++calls;
        EXPECT_EQ(int(response.code), 0);
    });
    EXPECT_EQ(calls, 2);
}

}  // namespace
