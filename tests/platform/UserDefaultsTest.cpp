/*
 * Tests for UserDefaults, named suites of settings stored as one JSON file per suite. They check
 * typed values that survive a read by another process, defaults for missing or mistyped keys,
 * moving an unparsable file aside, noticing another process's change, concurrent list updates and
 * standard/shared suite naming. The "other process" is this test binary run again, with only the
 * disabled UserDefaultsChild test selected. Its action, suite and argument travel in environment
 * variables. startChild returns a heap QProcess that finish() waits for and deletes, so every
 * startChild must be paired with one finish.
 */
#include "platform/UserDefaults.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using platform::UserDefaults;

namespace {

// Each test works on a suite of its own: tests run in parallel on one config folder.
QString uniqueSuite(const char* what) {
    // A random UUID gives each call its own suite and file, so parallel test runs never touch each
    // other's settings.
    return QStringLiteral("test.%1.%2").arg(what, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Runs this test binary again as a second program acting on the suite (see UserDefaultsChild).
QProcess* startChild(const QString& action, const QString& suite, const QString& argument = {}) {
    auto* process = new QProcess;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DT_DEFAULTS_CHILD_ACTION", action);
    environment.insert("DT_DEFAULTS_CHILD_SUITE", suite);
    environment.insert("DT_DEFAULTS_CHILD_ARGUMENT", argument);
    process->setProcessEnvironment(environment);
    // Forwarded channels put the child's test output into this run's output, so its failures can
    // be read.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The child test's DISABLED_ prefix keeps it out of normal runs.
    // --gtest_also_run_disabled_tests plus the filter runs it alone.
    process->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_also_run_disabled_tests", "--gtest_filter=UserDefaultsChild.DISABLED_Act"});
    return process;
}

int finish(QProcess* process) {
    process->waitForFinished(60000);
    // A crash or kill gives -1, so callers' EXPECT_EQ(..., 0) fails both on a failed child test
    // and on an abnormal end.
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    return code;
}

// The explicit length 7 keeps the leading NUL and the 0xff byte. Reading from a C string would
// stop at the NUL.
const QByteArray kBytes("\x00\xff text", 7);

}  // namespace

// The second program. Run only by the tests above, through startChild().
TEST(UserDefaultsChild, DISABLED_Act) {
    const QString action = qEnvironmentVariable("DT_DEFAULTS_CHILD_ACTION");
    auto& defaults = UserDefaults::suite(qEnvironmentVariable("DT_DEFAULTS_CHILD_SUITE"));
    const QString argument = qEnvironmentVariable("DT_DEFAULTS_CHILD_ARGUMENT");
    if (action == "set") {
        ASSERT_TRUE(defaults.setString("greeting", argument));
    } else if (action == "append") {
        // Each of the 25 updates appends "<argument>-<i>" to the list as read at that moment. A
        // lost update shows up as a missing entry.
        for (int i = 0; i < 25; ++i) {
            ASSERT_TRUE(defaults.update("accounts", [&](const QVariant& current) {
                return current.toStringList() << QStringLiteral("%1-%2").arg(argument).arg(i);
            }));
        }
    } else if (action == "verify") {
        // Everything read back from the file with the type it was written with.
        EXPECT_EQ(defaults.object("flag").metaType().id(), QMetaType::Bool);
        EXPECT_TRUE(defaults.boolValue("flag"));
        EXPECT_EQ(defaults.object("big").metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(defaults.integer("big"), std::numeric_limits<qint64>::max());
        EXPECT_EQ(defaults.object("ratio").metaType().id(), QMetaType::Double);
        EXPECT_EQ(defaults.doubleValue("ratio"), 0.1);
        // 2.0 must come back as a Double, not be narrowed to an integer.
        EXPECT_EQ(defaults.object("whole").metaType().id(), QMetaType::Double);
        // JSON has no literal for infinity, so this checks the stored form still reads back as
        // infinite.
        EXPECT_TRUE(std::isinf(defaults.doubleValue("infinite")));
        EXPECT_EQ(defaults.string("text"), QString("12"));
        EXPECT_EQ(defaults.stringList("list"), QStringList({"a@x.com", "", "ü"}));
        EXPECT_EQ(defaults.data("bytes"), kBytes);
        EXPECT_FALSE(defaults.contains("removed"));
    } else {
        FAIL() << "unknown action";
    }
}

TEST(UserDefaults, KeepsEachTypeAcrossProcesses) {
    const QString suite = uniqueSuite("types");
    auto& defaults = UserDefaults::suite(suite);
    ASSERT_TRUE(defaults.setBool("flag", true));
    ASSERT_TRUE(defaults.setInteger("big", std::numeric_limits<qint64>::max()));
    ASSERT_TRUE(defaults.setDouble("ratio", 0.1));
    ASSERT_TRUE(defaults.setDouble("whole", 2.0));
    ASSERT_TRUE(defaults.setDouble("infinite", INFINITY));
    ASSERT_TRUE(defaults.setString("text", "12"));
    ASSERT_TRUE(defaults.setStringList("list", {"a@x.com", "", "ü"}));
    ASSERT_TRUE(defaults.setData("bytes", kBytes));
    ASSERT_TRUE(defaults.setString("removed", "soon"));
    ASSERT_TRUE(defaults.removeObject("removed"));
    // A QUuid is not a supported type: setValue returns false and stores nothing.
    EXPECT_FALSE(defaults.setValue("unsupported", QVariant::fromValue(QUuid::createUuid())));
    EXPECT_FALSE(defaults.contains("unsupported"));
    EXPECT_EQ(finish(startChild("verify", suite)), 0);
    // The settings file must not be readable by the group or by others.
    EXPECT_EQ(QFile::permissions(defaults.filePath()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(UserDefaults, MissingOrMistypedKeysReadAsDefaults) {
    auto& defaults = UserDefaults::suite(uniqueSuite("defaults"));
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0.0);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
    EXPECT_EQ(defaults.stringList("missing"), std::nullopt);
    EXPECT_EQ(defaults.data("missing"), std::nullopt);
    EXPECT_FALSE(defaults.object("missing").isValid());
    EXPECT_FALSE(defaults.contains("missing"));

    // Numbers read across their kinds; object-like reads of another type are absent.
    defaults.setDouble("number", 3.7);
    defaults.setString("numeric text", "42");
    defaults.setString("yes", "YES");
    // Doubles truncate toward zero (3.7 reads as 3), any nonzero number reads as true, and numeric
    // or "YES" text converts as well.
    EXPECT_EQ(defaults.integer("number"), 3);
    EXPECT_TRUE(defaults.boolValue("number"));
    EXPECT_EQ(defaults.integer("numeric text"), 42);
    EXPECT_TRUE(defaults.boolValue("yes"));
    // Beyond a 64-bit integer's range reads as 0 rather than whatever the conversion makes of it.
    defaults.setDouble("huge", 1e300);
    defaults.setString("huge text", "-1e19");
    // 1e300 and -1e19 both lie outside qint64's range, so both read as 0.
    EXPECT_EQ(defaults.integer("huge"), 0);
    EXPECT_EQ(defaults.integer("huge text"), 0);
    // Reads of strings, lists and data do not convert: another stored type reads as absent.
    EXPECT_EQ(defaults.string("number"), std::nullopt);
    EXPECT_EQ(defaults.data("numeric text"), std::nullopt);

    // A list another program stored with an element of another type is no list of strings.
    QSaveFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each key maps to an object with a "type" tag and a "value".
    file.write(R"({"mixed": {"type": "stringList", "value": ["a@x.com", 5]},
                   "strings": {"type": "stringList", "value": ["a@x.com", ""]}})");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(defaults.stringList("mixed"), std::nullopt);
    // A list with a non-string element counts as absent for contains() too.
    EXPECT_FALSE(defaults.contains("mixed"));
    EXPECT_EQ(defaults.stringList("strings"), QStringList({"a@x.com", ""}));
}

namespace {

// What the suite said on stderr while a test ran.
QStringList warnings;
// Only warnings are kept; other message types are dropped.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings.append(message);
}

}  // namespace

// A hand edit that breaks the file loses nothing: reads keep what was read before, and the
// next write moves the file aside, says where, and writes the settings in use.
TEST(UserDefaults, AFileThatDoesNotParseIsMovedAsideNotWrittenOver) {
    struct Row {
        const char* name;
        QByteArray broken;
        bool readBefore;  // this program had read the good file before it broke
    };
    // This text lacks its final closing brace. Row two restores that brace but adds a stray comma
    // after the first entry.
    const QByteArray hand = R"({"theme": {"type": "string", "value": "dark"},
 "count": {"type": "integer", "value": "7"},
 "hand": {"type": "string", "value": "typed by the user"})";
    const std::vector<Row> rows{
        {"a missing closing brace", hand, true},
        {"a stray comma", QByteArray(hand).replace("\"dark\"}", "\"dark\"},,") + "}", true},
        {"not an object", "[\"theme\"]", true},
        {"broken before this program first read it", hand, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto& defaults = UserDefaults::suite(uniqueSuite("unparsable"));
        // Writing first makes the program hold "theme" and "count" in memory before the file
        // breaks.
        if (row.readBefore) {
            ASSERT_TRUE(defaults.setString("theme", "dark"));
            ASSERT_TRUE(defaults.setInteger("count", 7));
        }
        // The folder may not exist yet when nothing has been written to this suite.
        QDir().mkpath(QFileInfo(defaults.filePath()).path());
        {
            QFile file(defaults.filePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(row.broken);
        }
        warnings.clear();
        // The handler is installed only around the read and the write, so only their warnings are
        // caught.
        const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
        const std::optional<QString> theme = defaults.string("theme");
        const bool written = defaults.setBool("flag", true);
        qInstallMessageHandler(previous);

        // The broken file changes nothing already read. Without an earlier read there is nothing
        // to keep, so "theme" is absent.
        EXPECT_EQ(theme, row.readBefore ? std::optional<QString>("dark") : std::nullopt);
        EXPECT_TRUE(written);
        const QFileInfo info(defaults.filePath());
        const QStringList aside =
            info.dir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        QFile moved(info.dir().filePath(aside.first()));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), row.broken);
        // The warning must name both the moved file and the settings file.
        EXPECT_TRUE(std::any_of(warnings.cbegin(), warnings.cend(), [&](const QString& warning) {
            return warning.contains(moved.fileName()) && warning.contains(defaults.filePath());
        })) << warnings.join('\n').toStdString();

        // The new file holds the settings in use and the change.
        EXPECT_TRUE(defaults.boolValue("flag"));
        EXPECT_EQ(defaults.string("theme"), row.readBefore ? std::optional<QString>("dark") : std::nullopt);
        // The rewritten file carries the values still in memory, so "count" survives only when the
        // good file had been read.
        EXPECT_EQ(defaults.integer("count"), row.readBefore ? 7 : 0);
        QFile rewritten(defaults.filePath());
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        QJsonParseError error;
        EXPECT_TRUE(QJsonDocument::fromJson(rewritten.readAll(), &error).isObject()) << error.errorString().toStdString();
        moved.remove();
    }
}

TEST(UserDefaults, SeesAnotherProcessChangeAndSignalsIt) {
    struct Case {
        const char* name;
        bool watching;
    };
    for (const Case& c : {Case{"noticed on the next read", false}, Case{"signalled while watching", true}}) {
        SCOPED_TRACE(c.name);
        const QString suite = uniqueSuite("change");
        auto& defaults = UserDefaults::suite(suite);
        defaults.setString("greeting", "hello");
        // Only the watching case receives the signal without a read. The other case learns of the
        // change on its next read.
        if (c.watching) defaults.startWatching();
        QStringList changedKeys;
        QObject::connect(&defaults, &UserDefaults::valueChanged, [&](const QString& key) { changedKeys << key; });

        EXPECT_EQ(finish(startChild("set", suite, "from the other program")), 0);
        if (c.watching) {
            // Waiting runs the event loop, which the file watch needs to deliver valueChanged.
            EXPECT_TRUE(dt::test::waitUntil([&] { return !changedKeys.isEmpty(); }));
        }
        EXPECT_EQ(defaults.string("greeting"), QString("from the other program"));
        // One external change emits exactly one valueChanged for the changed key in both cases.
        EXPECT_EQ(changedKeys, QStringList({"greeting"}));
    }
}

TEST(UserDefaults, ConcurrentUpdatesOfOneListKeepEveryEntry) {
    const QString suite = uniqueSuite("accounts");
    auto& defaults = UserDefaults::suite(suite);
    auto* first = startChild("append", suite, "one");
    auto* second = startChild("append", suite, "two");
    // Two child processes and this thread each append 25 entries to one list. 75 entries
    // afterwards means no read-modify-write lost another writer's change.
    std::thread here([&] {
        for (int i = 0; i < 25; ++i) {
            defaults.update("accounts", [&](const QVariant& current) {
                return current.toStringList() << QStringLiteral("here-%1").arg(i);
            });
        }
    });
    here.join();
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(second), 0);

    // A missing list reads as empty, failing the count check rather than crashing.
    const QStringList accounts = defaults.stringList("accounts").value_or(QStringList());
    EXPECT_EQ(accounts.size(), 75);
    for (const char* writer : {"one", "two", "here"}) {
        for (int i = 0; i < 25; ++i) EXPECT_TRUE(accounts.contains(QStringLiteral("%1-%2").arg(writer).arg(i)));
    }
}

TEST(UserDefaults, StandardSuiteFollowsTheProgramIdentity) {
    EXPECT_EQ(QString(UserDefaults::kSharedSuiteName), "Q8HW3KZ2RD.com.quandelmorrix.drivetovra");
    // shared() uses the fixed shared suite name.
    EXPECT_EQ(UserDefaults::shared().suiteName(), UserDefaults::kSharedSuiteName);
    EXPECT_FALSE(UserDefaults::standardSuiteName().isEmpty());
    const QString identity = uniqueSuite("program");
    UserDefaults::setStandardSuiteName(identity);
    // suite() returns one instance per name, so standard() after setStandardSuiteName is that
    // suite's instance.
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::suite(identity));
    // The suite's file is "<suite>.json" in a "drivetovra" folder.
    EXPECT_TRUE(UserDefaults::standard().filePath().endsWith("/drivetovra/" + identity + ".json"));
}
