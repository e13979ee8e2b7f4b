/*
 * Starts companion programs as child processes inside an isolated environment made for each test.
 * SetUp checks for an X display, the private bus and the temporary home, then starts the keyring
 * and only after that runs the accounts fixture's setUp. startProgram points HOME, the XDG
 * directories and the session bus at that environment, and keeps each process in `programs` until
 * TearDown. TearDown stops those processes before the accounts fixture's tearDown runs.
 * visibleWindows and geometry read a running program's mapped windows from outside through
 * xdotool.
 */
#pragma once
// A companion program (the widget host, the menu-bar program) run as a user runs it: a home,
// a session bus and a keyring of the test's own, fake-Drive accounts signed in through
// WidgetAccounts, and the program's mapped windows read with xdotool.

#include "tests/app/PrivateKeyring.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/widget/WidgetAccountsFixture.h"

#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QWindow>
#include <iostream>
#include <memory>
#include <vector>

namespace dt::test::widget {

class CompanionProgramTest : public ::testing::Test, public WidgetAccounts {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) << "needs an X display";
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        // The XDG base directory spec requires the runtime directory to be accessible only to its
        // owner.
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(keyring.start(bus.address(), home.filePath("keyring"), home.filePath("run")));
        setUp();
    }

    void TearDown() override
    {
        stopPrograms();
        tearDown();
    }

    // What a program said before it failed the test goes to the test's log.
    void stopPrograms()
    {
        for (auto& program : programs) {
            // Only when the test has already failed, and only the last 4000 bytes of stderr, so a
            // passing run's log stays quiet.
            if (::testing::Test::HasFailure())
                std::cerr << program->readAllStandardError().right(4000).toStdString();
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                // Waits at most 5 s after the kill, so one hung program cannot stall teardown
                // indefinitely.
                program->waitForFinished(5000);
            }
        }
    }

    QProcess& startProgram(const QString& path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        // Each process is held by unique_ptr, so the reference returned below stays valid even
        // when the vector reallocates on a later start.
        programs.push_back(std::make_unique<QProcess>());
        QProcess& program = *programs.back();
        program.setProcessEnvironment(env);
        program.start(path, {});
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a reference; the caller gets the process even when it failed to start.
        EXPECT_TRUE(program.waitForStarted(10000));
        return program;
    }

    static QList<WId> visibleWindows(const QProcess& program)
    {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())});
        search.waitForFinished(5000);
        QList<WId> windows;
        // xdotool prints one decimal window id per line. Blank lines are skipped, so a failed or
        // timed-out search yields an empty list.
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                windows << WId(line.trimmed().toULongLong());
        }
        return windows;
    }

    static QRect geometry(WId window) { return dt::test::windowGeometry(window); }

    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    dt::test::app::PrivateKeyring keyring;
    std::vector<std::unique_ptr<QProcess>> programs;
};

}  // namespace dt::test::widget
