// The widget's configuration types: the response codes, an intent's parameters through its
// stored form, the typed resolution results and what a handler that leaves the optional
// operations out answers.

#include "widget/intent/AccountResolutionResult.h"
#include "widget/intent/AppearanceResolutionResult.h"
#include "widget/intent/ConfigurationIntent.h"
#include "widget/intent/ConfigurationIntentHandling.h"
#include "widget/intent/ConfigurationIntentResponse.h"
#include "widget/intent/ViewTypeResolutionResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using platform::intents::INObject;
using platform::intents::INObjectResolutionResult;

namespace {

// Only the typed factories can be called on the parameters' result classes.
template <class T>
concept TakesAnyObject = requires(INObject object) { T::successWithResolvedObject(object); };
// Same probe for the list factory: satisfied only if T accepts a disambiguation list of plain
// INObject values.
template <class T>
concept TakesAnyObjects = requires(QList<INObject> objects) { T::disambiguationWithObjectsToDisambiguate(objects); };
// Same probe for confirmation with a plain INObject.
template <class T>
concept ConfirmsAnyObject = requires(INObject object) { T::confirmationRequiredWithObjectToConfirm(object); };
// None of the three parameter result classes, nor INObjectResolutionResult itself, offers success
// from a bare INObject, so a caller must pass the parameter's own type.
static_assert(!TakesAnyObject<AccountResolutionResult> && !TakesAnyObject<ViewTypeResolutionResult> &&
              !TakesAnyObject<AppearanceResolutionResult> && !TakesAnyObject<INObjectResolutionResult>);
// The list and confirmation factories are likewise closed to plain objects, checked here on one
// class each.
static_assert(!TakesAnyObjects<AccountResolutionResult> && !ConfirmsAnyObject<AppearanceResolutionResult>);
// The typed factory does compile with an Account, so the false results above come from the untyped
// overloads being absent rather than from a probe that can never succeed.
static_assert(requires(Account account) { AccountResolutionResult::successWithResolvedAccount(account); });

TEST(ConfigurationIntentTest, ResponseCodesAreTheRawValuesZeroToSix)
{
    // Collecting the codes proves the seven raw values give seven distinct enumerators, not
    // several raws folded onto one.
    QSet<ConfigurationIntentResponseCode> codes;
    for (int raw = 0; raw <= 6; ++raw) {
        const auto code = configurationIntentResponseCode(raw);
        // ASSERT ends the test before the dereference below when a raw value in range yields
        // nothing; streaming raw names the failing value.
        ASSERT_TRUE(code) << raw;
        EXPECT_EQ(static_cast<int>(*code), raw);
        codes.insert(*code);
    }
    EXPECT_EQ(codes.size(), 7);
    // Just past the top, a negative, one far out and the smallest int must all be refused rather
    // than wrapped into range.
    for (int raw : {7, -1, 100, std::numeric_limits<int>::min()})
        EXPECT_FALSE(configurationIntentResponseCode(raw)) << raw;

    // A default-constructed response starts at unspecified.
    EXPECT_EQ(ConfigurationIntentResponse().code, ConfigurationIntentResponseCode::unspecified);
    // The JSON carries code 5, but decoding only takes userActivity; the code stays at its
    // default.
    const ConfigurationIntentResponse decoded =
        ConfigurationIntentResponse::fromJson({{"code", 5}, {"userActivity", "open"}});
    EXPECT_EQ(decoded.code, ConfigurationIntentResponseCode::unspecified) << "decoding leaves the code at 0";
    EXPECT_EQ(decoded.userActivity, "open");
    // The two-argument constructor sets code and activity directly.
    const ConfigurationIntentResponse made(ConfigurationIntentResponseCode::failure, "activity");
    EXPECT_EQ(made.code, ConfigurationIntentResponseCode::failure);
    EXPECT_EQ(made.userActivity, "activity");
}

TEST(ConfigurationIntentTest, ParametersKeepTheirValuesThroughTheStoredForm)
{
    // A default intent has no parameters, so every getter is empty and no names are listed.
    const ConfigurationIntent fresh;
    EXPECT_FALSE(fresh.account());
    EXPECT_FALSE(fresh.type());
    EXPECT_FALSE(fresh.appearance());
    EXPECT_TRUE(fresh.parameterNames().isEmpty());

    ConfigurationIntent intent;
    // The three arguments are identifier, display string and pronunciation hint, as the checks on
    // the read copy show.
    intent.setAccount(Account("ann@example.com", "ann@example.com", "ann"));
    intent.setType(ViewType("Starred", "Starred"));
    intent.setAppearance(Appearance("2", "Dark"));
    // The intent goes all the way to JSON text and back, so the values must survive serialization,
    // not only the QJsonObject form.
    const QByteArray stored = QJsonDocument(intent.toJson()).toJson();
    const ConfigurationIntent read(QJsonDocument::fromJson(stored).object());
    ASSERT_TRUE(read.account());
    EXPECT_EQ(read.account()->identifier, "ann@example.com");
    EXPECT_EQ(read.account()->displayString, "ann@example.com");
    EXPECT_EQ(read.account()->pronunciationHint, "ann");
    EXPECT_EQ(read.type()->identifier, "Starred");
    EXPECT_EQ(read.appearance()->displayString, "Dark");

    // Clearing one parameter removes it from parameterNames; only the two still set remain.
    intent.setType(std::nullopt);
    EXPECT_FALSE(intent.type());
    EXPECT_EQ(intent.parameterNames(), QStringList({"account", "appearance"}));
}

TEST(ConfigurationIntentTest, AnObjectWithAWrongTypedMemberIsUnreadable)
{
    // Two arguments leave the pronunciation hint out; the round trip must still compare equal and
    // serves as the baseline for the rows.
    const Account account("ann@example.com", "Ann");
    ASSERT_EQ(Account::fromJson(account.toJson()), account);

    struct Row {
        const char* name;
        QJsonObject json;
        bool readable;
    };
    // The rows draw the rule: the identifier may be missing or null and the hint may be missing,
    // the display string may not, and any present member of the wrong JSON type makes the whole
    // object unreadable.
    const std::vector<Row> rows{
        {"all members", {{"identifier", "a"}, {"displayString", "A"}, {"pronunciationHint", "ay"}}, true},
        {"no identifier", {{"displayString", "A"}}, true},
        {"a null identifier", {{"identifier", QJsonValue::Null}, {"displayString", "A"}}, true},
        {"no display string", {{"identifier", "a"}}, false},
        {"a numeric identifier", {{"identifier", 7}, {"displayString", "A"}}, false},
        {"a display string that is an object", {{"identifier", "a"}, {"displayString", QJsonObject{}}}, false},
        {"a hint that is an array", {{"displayString", "A"}, {"pronunciationHint", QJsonArray{"x"}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Account::fromJson(row.json).has_value(), row.readable);
        // Within an intent the unreadable parameter alone is absent.
        const ConfigurationIntent intent(
            QJsonObject{{"account", row.json}, {"type", QJsonObject{{"identifier", "Recent"}, {"displayString", "Recent"}}}});
        // Same row as a parameter: the intent still reads, and only its account follows the row's
        // readability.
        EXPECT_EQ(intent.account().has_value(), row.readable);
        // The type parameter beside it is read whatever the account row holds.
        ASSERT_TRUE(intent.type());
    }
    // A string where an object is expected gives no account either.
    EXPECT_FALSE(ConfigurationIntent(QJsonObject{{"account", "ann@example.com"}}).account()) << "not an object";
}

TEST(ConfigurationIntentTest, ResolutionResultsCarryTheirParametersObjects)
{
    const Account ann("ann@example.com", "ann@example.com");
    const Account bob("bob@example.com", "bob@example.com");
    // success wraps the one account, seen through the base class as a single INObject.
    const auto success = AccountResolutionResult::successWithResolvedAccount(ann);
    EXPECT_EQ(success.kind(), INObjectResolutionResult::Kind::success);
    EXPECT_EQ(success.objects(), QList<INObject>{ann});
    // Disambiguation keeps both accounts in the order given.
    const auto choose = AccountResolutionResult::disambiguationWithAccountsToDisambiguate({ann, bob});
    EXPECT_EQ(choose.kind(), INObjectResolutionResult::Kind::disambiguation);
    EXPECT_EQ(choose.objects(), (QList<INObject>{ann, bob}));
    // Confirming nothing still yields the confirmationRequired kind, with an empty object list.
    const auto confirmNothing = ViewTypeResolutionResult::confirmationRequiredWithViewTypeToConfirm(std::nullopt);
    EXPECT_EQ(confirmNothing.kind(), INObjectResolutionResult::Kind::confirmationRequired);
    EXPECT_TRUE(confirmNothing.objects().isEmpty());
}

// A handler answering only what it must, as the configuration handler does.
class RequiredOnly : public ConfigurationIntentHandling {
public:
    // An empty account collection with no error.
    void provideAccountOptionsCollection(const ConfigurationIntent&, CollectionCompletion<Account> completion) override
    {
        completion(platform::intents::INObjectCollection<Account>(QList<Account>{}), std::nullopt);
    }
    // Three view types; built from a flat list, the collection has one untitled section, as
    // checked below.
    void provideTypeOptionsCollection(const ConfigurationIntent&, CollectionCompletion<ViewType> completion) override
    {
        completion(platform::intents::INObjectCollection<ViewType>(
                       QList<ViewType>{{"Recent", "Recent"}, {"Starred", "Starred"}, {"Shared", "Shared"}}),
                   std::nullopt);
    }
    // Neither a collection nor an error.
    void provideAppearanceOptionsCollection(const ConfigurationIntent&,
                                            CollectionCompletion<Appearance> completion) override
    {
        completion(std::nullopt, std::nullopt);
    }
};

TEST(ConfigurationIntentTest, LeftOutOperationsAnswerOnceWithNothing)
{
    RequiredOnly handler;
    const ConfigurationIntent intent;
    int calls = 0;
    // The default handleConfiguration answers with the unspecified code.
    handler.handleConfiguration(intent, [&](ConfigurationIntentResponse response) {
        ++calls;
        EXPECT_EQ(response.code, ConfigurationIntentResponseCode::unspecified);
    });
    handler.confirmConfiguration(intent, [&](ConfigurationIntentResponse) { ++calls; });
    // The default provideAccountOptions answers with neither a list nor an error, whatever the
    // collection method offers.
    handler.provideAccountOptions(intent, [&](std::optional<QList<Account>> list, auto error) {
        ++calls;
        EXPECT_FALSE(list);
        EXPECT_FALSE(error);
    });
    // Three completions in all, counted right after the calls, so the defaults answer before
    // returning.
    EXPECT_EQ(calls, 3);
    // Every default value getter answers nothing.
    EXPECT_FALSE(handler.defaultAccount(intent));
    EXPECT_FALSE(handler.defaultType(intent));
    EXPECT_FALSE(handler.defaultAppearance(intent));

    // types stays empty unless the completion runs, so a completion that is never called also
    // fails the final comparison.
    std::optional<QStringList> types;
    handler.provideTypeOptionsCollection(intent, [&](auto collection, auto) {
        // A fatal assertion here returns only from the lambda, leaving types empty and failing the
        // comparison at the end too.
        ASSERT_TRUE(collection);
        ASSERT_EQ(collection->sections().size(), 1);
        EXPECT_FALSE(collection->sections().first().title);
        types = QStringList();
        // identifier is optional; value_or turns a missing one into an empty string so it still
        // shows in the list.
        for (const ViewType& type : collection->allItems())
            *types << type.identifier.value_or("");
    });
    EXPECT_EQ(types, QStringList({"Recent", "Starred", "Shared"}));
}

}  // namespace
