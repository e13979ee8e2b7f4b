#include "quicklook/BrowserDisplayName.h"
#include "tests/support/ScopedVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BrowserDisplayNameTest, TheChosenElseTheDefaultEntrysNameElseUnknown)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    dt::test::ScopedVariable dataHome("XDG_DATA_HOME", data.path().toUtf8());
    dt::test::ScopedVariable dataDirs("XDG_DATA_DIRS", data.filePath("none").toUtf8());
    ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
    const auto write = [&](const QString& file, const QByteArray& text) {
        QFile entry(data.filePath("applications/" + file));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(text);
    };
    write("named.desktop", "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=true %u\n");
    write("marked.desktop", "[Desktop Entry]\nType=Application\nName=<b>Bold</b>\nExec=true %u\n");
    write("nameless.desktop", "[Desktop Entry]\nType=Application\nExec=true %u\n");

    struct Row {
        const char* name;
        std::optional<QString> identifier;
        QString shown;
    };
    const std::vector<Row> rows = {
        {"an entry with a name", QString("named.desktop"), "Test Browser"},
        {"the id without its suffix", QString("named"), "Test Browser"},
        {"a name is text, not markup", QString("marked.desktop"), "<b>Bold</b>"},
        {"an entry without a name", QString("nameless.desktop"), "Unknown"},
        {"no such entry", QString("missing.desktop"), "Unknown"},
        {"no identifier", std::nullopt, "Unknown"},
        {"an empty identifier", QString(), "Unknown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(quicklook::browserDisplayName(row.identifier).toStdString(), row.shown.toStdString()) << row.name;

    // Without a choice the desktop's default is the one the page goes to, and the one named.
    dt::test::ScopedVariable configHome("XDG_CONFIG_HOME", data.filePath("config").toUtf8());
    dt::test::ScopedVariable configDirs("XDG_CONFIG_DIRS", data.filePath("none").toUtf8());
    ASSERT_TRUE(QDir(data.path()).mkpath("config"));
    QFile list(data.filePath("config/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\nx-scheme-handler/http=named.desktop\n");
    list.close();
    const std::vector<Row> withDefault = {
        {"no identifier names the default", std::nullopt, "Test Browser"},
        {"an empty identifier names the default", QString(), "Test Browser"},
        {"a choice wins over the default", QString("marked.desktop"), "<b>Bold</b>"},
    };
    for (const Row& row : withDefault)
        EXPECT_EQ(quicklook::browserDisplayName(row.identifier).toStdString(), row.shown.toStdString()) << row.name;
}
