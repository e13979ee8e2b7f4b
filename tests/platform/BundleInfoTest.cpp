/*
 * Checks what BundleInfo::forProgram reports for each program. The client identifier and secret
 * taken from environment variables become the GID and GIDSecretID keys and add a
 * reversed-identifier URL scheme, but only for programs that sign in. Values of the wrong type
 * read as absent, and the redirect-scheme check and the loopback variable are covered too.
 * runsFrom accepts only the program's own folder, the one above it, or a link to either. Each
 * ScopedVariable sets its variable for the enclosing scope only, so every test and loop pass
 * starts from the values it sets.
 */
#include "platform/BundleInfo.h"
#include "tests/support/ScopedVariable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::BundleInfo;

using dt::test::ScopedVariable;

// The main program's GID is the client identifier from the environment without its
// ".apps.googleusercontent.com" ending, and its second URL scheme is that identifier reversed by
// reversedClientId.
TEST(BundleInfoTest, ClientFromTheEnvironmentCompletesTheTable)
{
    ScopedVariable id(platform::kClientIdVariable, "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
    ScopedVariable secret(platform::kClientSecretVariable, "s3cret");

    const BundleInfo main = BundleInfo::forProgram(platform::programs::kMainApplication);
    EXPECT_EQ(main.identifier(), "com.quandelmorrix.drivetovra");
    EXPECT_EQ(main.string("KQAppGroupName"), "Q8HW3KZ2RD.com.quandelmorrix.drivetovra");
    EXPECT_EQ(main.string("GID"), "123456789012-abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(main.string("GIDSecretID"), "s3cret");
    EXPECT_EQ(main.urlSchemes(),
              QStringList({"com.quandelmorrix.gtovra",
                           "com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345"}));

    const BundleInfo menuBar = BundleInfo::forProgram(platform::programs::kMenuBarApplication);
    EXPECT_EQ(menuBar.urlSchemes(), QStringList({"com.quandelmorrix.menubargtovra"}));
    // The menu-bar program also gets a client, but its URL schemes hold only its own scheme and no
    // reversed identifier.
    EXPECT_TRUE(menuBar.string("GID"));
    // The helper never signs in: it gets no client.
    const BundleInfo helper = BundleInfo::forProgram(platform::programs::kQuickLookHelper);
    EXPECT_FALSE(helper.string("GID"));
    EXPECT_FALSE(helper.string("GIDSecretID"));
    // Nor a URL scheme: a handler any process could register in its place would be told of
    // every preview.
    EXPECT_TRUE(helper.urlSchemes().isEmpty());
}

TEST(BundleInfoTest, WithoutAClientThereIsNoClientKey)
{
    // Empty values stand for an environment without a client.
    ScopedVariable id(platform::kClientIdVariable, QByteArray());
    ScopedVariable secret(platform::kClientSecretVariable, QByteArray());
    const BundleInfo main = BundleInfo::forProgram(platform::programs::kMainApplication);
    // This build carries no client of its own (the default); a packager's build would.
    if (main.string("GID"))
        GTEST_SKIP() << "this build has a built-in client identifier";
    EXPECT_FALSE(main.string("GIDSecretID"));
    EXPECT_EQ(main.urlSchemes(), QStringList({"com.quandelmorrix.gtovra"}));
}

TEST(BundleInfoTest, ValuesOfTheWrongKindReadAsAbsent)
{
    // GID holds a number and CFBundleURLTypes holds a list with a non-string in it, so string()
    // and stringList() report both as absent, while the string under GIDClientID reads back as
    // given.
    const BundleInfo info(QVariantMap{{"GID", 42}, {"CFBundleURLTypes", QVariantList{"a", 1}}, {"GIDClientID", "x"}});
    EXPECT_FALSE(info.string("GID"));
    EXPECT_FALSE(info.string("missing"));
    EXPECT_EQ(info.string("GIDClientID"), "x");
    EXPECT_FALSE(info.stringList("CFBundleURLTypes"));
    EXPECT_TRUE(info.urlSchemes().isEmpty());
    // The reversed form is the fixed prefix followed by the identifier unchanged.
    EXPECT_EQ(platform::reversedClientId("123-abc"), "com.googleusercontent.apps.123-abc");
}

TEST(BundleInfoTest, RedirectSchemesAndTheLoopbackSetting)
{
    // A scheme counts as a redirect only with the prefix matched regardless of case and something
    // after its final dot: "COM.googleusercontent.apps.9" passes, while
    // "com.googleusercontent.apps." and the prefix without the dot do not.
    const struct {
        const char* scheme;
        bool redirect;
    } schemes[] = {
        {"com.googleusercontent.apps.123-abc", true},
        {"COM.googleusercontent.apps.9", true},
        {"com.googleusercontent.apps.", false},
        {"com.googleusercontent.apps", false},
        {"com.quandelmorrix.gtovra", false},
        {"http", false},
    };
    for (const auto& row : schemes)
        EXPECT_EQ(platform::isReversedClientIdScheme(row.scheme), row.redirect) << row.scheme;

    // Only "1" turns the loopback redirect on; "0" and an unset variable both read false.
    for (const QByteArray& value : {QByteArray("1"), QByteArray("0"), QByteArray()}) {
        ScopedVariable loopback(platform::kLoopbackRedirectVariable, value);
        const BundleInfo main = BundleInfo::forProgram(platform::programs::kMainApplication);
        EXPECT_EQ(main.value(platform::bundlekeys::kLoopbackRedirect).toBool(), value == "1") << value.constData();
    }
}

TEST(BundleInfoTest, RunsFromItsOwnFolderOrOneAboveOnly)
{
    const QString own = QCoreApplication::applicationDirPath();
    QDir parent(own);
    ASSERT_TRUE(parent.cdUp());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // A link to the program's folder is the same folder.
    const QString link = elsewhere.filePath("tree");
    // The link stands in a different folder from the program yet must still count as its folder,
    // so runsFrom resolves links before comparing.
    ASSERT_TRUE(QFile::link(own, link));
    // "own + x" starts with the program's folder as text but must not match, so the comparison is
    // by folder, not by string prefix; a missing folder and an empty string are both refused.
    const struct {
        const char* name;
        QString folder;
        bool inside;
    } rows[] = {
        {"its own folder", own, true},
        {"the folder above", parent.path(), true},
        {"a link to its folder", link, true},
        {"another folder", elsewhere.path(), false},
        {"a name that only starts alike", own + "x", false},
        {"a folder that is not there", elsewhere.filePath("missing"), false},
        {"no folder", QString(), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::BundleInfo::runsFrom(row.folder), row.inside) << row.name;
}
