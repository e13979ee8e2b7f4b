// The leak check sees leaks made inside the event loop: Qt's event loop is on nearly every
// stack, so a suppression that names a whole Qt library would hide them all. A child copy
// of this test, run with the suite's own sanitizer options, leaks 4 KB in a queued block.

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Set in the child copy, to "leak" or "clean".
constexpr const char* kChildRole = "DT_TEST_LEAK_PROBE";

// Runs the event loop until a queued block has run (and leaked, when asked) and quit it.
void runProbe(bool leak)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [leak] {
            if (leak) {
                char* volatile block = new char[4096];
                block[0] = 1;
            }
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
}

}  // namespace

TEST(LeakCheck, ALeakInsideTheEventLoopFailsTheProgram)
{
    if (qEnvironmentVariableIsSet(kChildRole)) {
        runProbe(qEnvironmentVariable(kChildRole) == "leak");
        return;
    }
    if (!dt::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "only a sanitizer build checks for leaks";
    ASSERT_TRUE(qEnvironmentVariable("LSAN_OPTIONS").contains("suppressions="))
        << "run under scripts/test-env.sh, whose suppressions are what this checks";

    struct Row {
        const char* what;
        const char* role;
        bool reported;
    };
    const std::vector<Row> rows = {
        {"a block leaked in a queued lambda is reported", "leak", true},
        // So the report above is the block's, not the suppressions missing a system leak.
        {"the same program without the leak passes", "clean", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildRole, row.role);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LeakCheck.ALeakInsideTheEventLoopFailsTheProgram"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray report = child.readAllStandardError();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode() != 0, row.reported) << report.toStdString();
        EXPECT_EQ(report.contains("detected memory leaks"), row.reported) << report.toStdString();
        EXPECT_EQ(report.contains("Direct leak of 4096 byte(s)"), row.reported) << report.toStdString();
    }
}
