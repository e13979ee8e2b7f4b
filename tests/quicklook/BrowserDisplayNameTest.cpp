#include "quicklook/BrowserDisplayName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BrowserDisplayNameTest, TheInstalledEntrysNameElseUnknown)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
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
        EXPECT_EQ(quicklook::browserDisplayName(row.identifier), row.shown) << row.name;
}
