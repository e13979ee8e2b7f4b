// Login items as autostart entries in private config folders: what counts as enabled, what
// registering and removing write, and paths that need the entry's quoting.

#include "platform/LoginItems.h"

#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::LoginItems;

namespace {

// Identifier of the one login item every test registers; its entry files are named after it with a
// .desktop suffix.
const QString kId = QStringLiteral("com.example.companion");

// Gives each test a temporary root holding user config, system config and bin folders, and points
// XDG_CONFIG_HOME and XDG_CONFIG_DIRS at them. The tests then write entries under the root and
// check what LoginItems reads and writes there.
class LoginItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"config", "sysconfig/autostart", "bin"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        // Set before any LoginItems call in the test, so the entries the tests write under the
        // root are the ones LoginItems sees.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("sysconfig").toUtf8());
        program = makeProgram("bin/companion");
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    // Writes a trivial shell script and makes it executable by its owner, because registration is
    // refused for programs that do not exist.
    QString makeProgram(const QString& relative) const
    {
        const QString file = path(relative);
        write(file, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    static void write(const QString& file, const QString& text)
    {
        QFile out(file);
        // ASSERT in this void helper returns from the helper only, so the calling test continues
        // even when the file could not be written.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }

    static QString read(const QString& file)
    {
        QFile in(file);
        // A missing or unreadable file reads as an empty string, which the row table also uses to
        // mean no entry.
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

    QString userEntry() const { return LoginItems::userFolder() + "/" + kId + ".desktop"; }
    QString systemEntry() const { return path("sysconfig/autostart/" + kId + ".desktop"); }

    QTemporaryDir root;
    QString program;
};

TEST_F(LoginItemsTest, RegisteringWritesAnEntryStartingTheProgramAndRemovingHidesIt)
{
    // Unregistering keeps the user entry but writes Hidden=true into it. Registering again must
    // then replace that hidden entry, not leave it in place.
    EXPECT_FALSE(LoginItems::isEnabled(kId));
    ASSERT_TRUE(LoginItems::registerItem(kId, "Companion", program));
    EXPECT_TRUE(LoginItems::isEnabled(kId));
    EXPECT_EQ(platform::Workspace::entryProgram(userEntry()), program);
    // A newly registered entry must have no Hidden key; the key written on unregistering is what
    // switches the item off.
    EXPECT_FALSE(read(userEntry()).contains("Hidden"));

    ASSERT_TRUE(LoginItems::unregisterItem(kId, "Companion"));
    EXPECT_FALSE(LoginItems::isEnabled(kId));
    EXPECT_TRUE(read(userEntry()).contains("\nHidden=true\n"));

    ASSERT_TRUE(LoginItems::registerItem(kId, "Companion", program));
    EXPECT_TRUE(LoginItems::isEnabled(kId)) << "registering again replaces the hidden entry";
}

TEST_F(LoginItemsTest, MissingProgramIsNeitherRegisteredNorEnabled)
{
    // Registration is refused for a missing program, a relative path and an identifier that would
    // climb out of the folder. isEnabled also checks that the program still exists, not just the
    // entry.
    EXPECT_FALSE(LoginItems::registerItem(kId, "Companion", path("bin/missing")));
    EXPECT_FALSE(QFile::exists(userEntry()));
    EXPECT_FALSE(LoginItems::registerItem(kId, "Companion", "companion")) << "a relative path";
    EXPECT_FALSE(LoginItems::registerItem("../escape", "Companion", program));

    ASSERT_TRUE(LoginItems::registerItem(kId, "Companion", program));
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_FALSE(LoginItems::isEnabled(kId)) << "the program went away";
}

// The user entry, when present, overrides the system entry of the same name. Hidden=true or
// X-GNOME-Autostart-enabled=false switches an item off, and an entry without an existing Exec
// program is never enabled.
TEST_F(LoginItemsTest, TheEffectiveEntryDecides)
{
    const QString exec = "Exec=\"" + program + "\"\n";
    struct Row {
        const char* name;
        QString system;  // empty: none
        QString user;    // empty: none
        bool enabled;
    };
    const std::vector<Row> rows = {
        {"system entry", "[Desktop Entry]\n" + exec, "", true},
        {"system entry switched off", "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n", "", false},
        {"hidden user entry hides the system's", "[Desktop Entry]\n" + exec, "[Desktop Entry]\nHidden=true\n", false},
        {"user entry shadows a hidden system one", "[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\n" + exec, true},
        {"foreign content with a missing program", "", "[Desktop Entry]\nExec=/nonexistent/x\n", false},
        {"no Exec", "", "[Desktop Entry]\nName=x\n", false},
    };
    for (const Row& row : rows) {
        // Both entries are removed for each row, so every row starts with no entry at all.
        QFile::remove(systemEntry());
        QFile::remove(userEntry());
        ASSERT_TRUE(QDir().mkpath(LoginItems::userFolder()));
        if (!row.system.isEmpty())
            write(systemEntry(), row.system);
        if (!row.user.isEmpty())
            write(userEntry(), row.user);
        EXPECT_EQ(LoginItems::isEnabled(kId), row.enabled) << row.name;
        // isEnabled must only read: the system entry has to match its written text exactly after
        // the call.
        EXPECT_EQ(read(systemEntry()), row.system) << row.name << ": only read";
    }
}

TEST_F(LoginItemsTest, AwkwardProgramPathsSurviveTheEntryQuoting)
{
    ASSERT_TRUE(QDir().mkpath(path("bin/a dir")));
    // Each path holds a character that the entry's quoting must escape; reading the Exec program
    // back unchanged shows the path survives the round trip.
    for (const char* relative : {"bin/a dir/with space", "bin/q\"uote", "bin/back\\slash", "bin/dollar$HOME`x`",
                                 "bin/100%done"}) {
        const QString awkward = makeProgram(relative);
        // The name carries a line break, to check it cannot add a Name= line of its own to the
        // entry.
        ASSERT_TRUE(LoginItems::registerItem(kId, "Companion\nName=Injected", awkward)) << relative;
        EXPECT_EQ(platform::Workspace::entryProgram(userEntry()), awkward) << relative;
        EXPECT_FALSE(read(userEntry()).contains("\nName=Injected")) << "a name stays on its line";
    }
    // A line break in the program path cannot be written into any entry, so registration must
    // fail.
    const QString newline = makeProgram("bin/new\nline");
    EXPECT_FALSE(LoginItems::registerItem(kId, "Companion", newline)) << "no entry can hold a line break";
}

}  // namespace
