// The menu-bar library is built for a program without the main window: none of the main
// window's libraries may be among what it loads, directly or through another library.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

TEST(MenuBarLinkTest, TheLibraryLoadsNoneOfTheMainWindowsLibraries)
{
    QProcess ldd;
    ldd.start("ldd", {QString::fromUtf8(DT_MENUBAR_LIBRARY)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString loaded = QString::fromUtf8(ldd.readAllStandardOutput());
    // What it does need, so an empty answer cannot pass: libraries whose functions it calls.
    // (It uses only the quick-search library's inline types, which a build without the
    // sanitizers' instrumentation does not link.)
    for (const char* needed : {"libdt_app_shared.so", "libdt_datalayer.so"})
        EXPECT_TRUE(loaded.contains(needed)) << needed;
    for (const char* forbidden : {"libdt_app_core", "libdt_app_browser", "libdt_app_chrome", "libdt_app_core_ui",
                                  "libdt_app_browser_ui", "libdt_app_chrome_ui", "libdt_app_handover"})
        EXPECT_FALSE(loaded.contains(forbidden)) << forbidden << " in\n" << loaded.toStdString();
}
