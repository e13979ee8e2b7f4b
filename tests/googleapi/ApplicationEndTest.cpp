// A request still in flight when the program ends: the program ends at once and cleanly
// (under the sanitizers too), and the request's completion runs once, with an error.
// Requests sent from background tasks while it ends never answer with success.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(ApplicationEndTest, RequestInFlightEndsWithTheProgram)
{
    struct Row {
        const char* name;
        const char* kind;
        bool oneRequest;
    };
    const std::vector<Row> rows{
        {"a Drive request of a service held to the end", "drive", true},
        {"a sign-in token request", "signin", true},
        {"Drive requests sent from background tasks as the program ends", "pool", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess program;
        program.start(QStringLiteral(DT_REQUEST_AT_EXIT), {QString::fromLatin1(row.kind)});
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(output.count(QStringLiteral("completed: answer")), 0) << output.toStdString();
        if (row.oneRequest) {
            EXPECT_EQ(output.count(QStringLiteral("completed: error")), 1) << output.toStdString();
        }
    }
}

}  // namespace
