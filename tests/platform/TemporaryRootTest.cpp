/*
 * Tests for TemporaryRoot, the per-user scratch folder under the cache folder. They cover how
 * path() creates and checks the folder, and how leftovers are swept on first use unless another
 * process holds the folder's lock. They also cover ensurePrivateFolder's refusals, safeComponent's
 * reduction of any name to one component of at most 255 UTF-8 bytes, and join's refusal of paths
 * that leave the root. Each test points XDG_CACHE_HOME at a fresh QTemporaryDir, so results depend
 * only on what the test itself plants there.
 */
#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::TemporaryRoot;

namespace {

// lstat reports a symbolic link's own mode, not its target's. Masking with 07777 drops the
// file-type bits, so a 0700 folder compares equal to mode_t(0700). If lstat fails, the zeroed
// struct makes the result 0.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST(TemporaryRoot, IsAPrivateFolderOnDiskUnderTheCacheFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString runtime = scratch.path() + "/run";
    const QString cache = scratch.path() + "/cache";
    // The runtime folder is made 0700 so that the "usable" case really passes a privacy check.
    // This shows it is skipped by choice, not refused.
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime), 0700);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    struct Case {
        const char* name;
        QByteArray runtimeVariable;
    };
    // The runtime folder is a RAM-capped tmpfs on a desktop: never used, even when usable.
    const std::vector<Case> cases = {
        {"usable runtime folder set", QFile::encodeName(runtime)},
        {"runtime folder unset", {}},
        {"relative runtime folder", "relative/run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty runtimeVariable means the variable is removed rather than set to an empty
        // value.
        if (c.runtimeVariable.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", c.runtimeVariable);
        }
        std::optional<platform::Error> error;
        const QString root = TemporaryRoot::path(&error);
        ASSERT_FALSE(error) << error->message.toStdString();
        // QFileInfo::path() is the parent folder, so the root must sit directly inside
        // cache/drivetovra. Its own name is not checked.
        EXPECT_EQ(QFileInfo(root).path(), cache + "/drivetovra");
        EXPECT_EQ(modeOf(root), mode_t(0700));
        // A second call finds the folder already there and must accept it, returning the same
        // path.
        EXPECT_EQ(TemporaryRoot::path(), root);  // checked again, still fine
    }
}

// What an earlier run left goes at the first use of the folder, unless another process
// uses the folder too: its transfers may still be running.
TEST(TemporaryRoot, SweepsLeftoversOfEarlierRunsOnlyWhenNoOtherProcessUsesIt) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.path()));
    // The test creates the folder itself with mode 0700, so the first path() finds an existing
    // private folder full of leftovers.
    const QString root = TemporaryRoot::location();
    QDir().mkpath(root);
    ::chmod(QFile::encodeName(root), 0700);
    QDir().mkpath(scratch.path() + "/outside");
    // Plants a nested file, a hidden top-level file and a link to a folder outside the root that
    // holds a file of its own.
    const auto plant = [&] {
        QDir().mkpath(root + "/ann@example.com/Download/id1");
        QFile file(root + "/ann@example.com/Download/id1/old.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by a crash");
        file.close();
        QFile stray(root + "/.download-abc123");
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.close();
        QFile::link(scratch.path() + "/outside", root + "/link");
    };
    const auto leftovers = [&] {
        // Hidden and System are needed so dot files and the link are listed. NoDotAndDotDot keeps
        // "." and ".." out.
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    QFile kept(scratch.path() + "/outside/kept");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    plant();
    ASSERT_EQ(TemporaryRoot::path(), root);  // the first use in this process sweeps
    // Only the lock file, which the root keeps while in use, survives the sweep.
    EXPECT_EQ(leftovers(), QStringList{".lock"});
    EXPECT_TRUE(QFileInfo::exists(scratch.path() + "/outside/kept"));  // a link is not followed

    // Another process holding the folder's lock keeps its files.
    plant();
    QProcess other;
    // The child holds a shared lock on the root's .lock file. With --no-fork, killing the QProcess
    // kills the lock holder itself. The echo tells the test that the lock is held.
    other.start("flock", {"--shared", "--no-fork", root + "/.lock", "sh", "-c", "echo locked; exec sleep 30"});
    // Waits up to 10 s for the echo, so the sweep below runs only once the lock is really taken.
    ASSERT_TRUE(other.waitForReadyRead(10000));
    EXPECT_FALSE(TemporaryRoot::sweepLeftovers(root));
    // Four entries: .lock plus the three top-level entries plant() makes (the folder, the hidden
    // file and the link).
    EXPECT_EQ(leftovers().size(), 4);
    other.kill();
    // Waiting for the child to finish releases its lock before the sweep is tried again.
    other.waitForFinished();
    EXPECT_TRUE(TemporaryRoot::sweepLeftovers(root));
    EXPECT_EQ(leftovers(), QStringList{".lock"});
}

TEST(TemporaryRoot, RefusesAFolderThatIsNotPrivate) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    QDir().mkdir(base + "/target");
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
        bool refused;
    };
    // A symbolic link is refused even when its target is a private 0700 folder. A plain file at
    // the path is refused too.
    const std::vector<Case> cases = {
        {"missing folder is created", [](const QString&) {}, false},
        {"own folder with mode 0700", [](const QString& p) { QDir().mkdir(p); ::chmod(QFile::encodeName(p), 0700); }, false},
        {"readable by the group", [](const QString& p) { QDir().mkdir(p); ::chmod(QFile::encodeName(p), 0750); }, true},
        {"writable by everyone", [](const QString& p) { QDir().mkdir(p); ::chmod(QFile::encodeName(p), 0777); }, true},
        {"a symbolic link to a private folder",
         [&](const QString& p) { QFile::link(base + "/target", p); ::chmod(QFile::encodeName(base + "/target"), 0700); },
         true},
        {"a plain file", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so one case's leftovers cannot affect the next.
        const QString folder = base + "/root" + QString::number(n++);
        c.plant(folder);
        const auto error = TemporaryRoot::ensurePrivateFolder(folder);
        EXPECT_EQ(bool(error), c.refused);
        if (!c.refused) {
            // An accepted folder, including one just created because it was missing, ends with
            // mode 0700.
            EXPECT_EQ(modeOf(folder), mode_t(0700));
        } else if (error) {
            EXPECT_EQ(error->domain, platform::kTemporaryRootErrorDomain);
        }
    }
}

TEST(TemporaryRoot, SafeComponentReducesAnyNameToOnePathComponent) {
    const QString longAscii(400, 'a');
    // 'é' is two bytes: byte 255 would fall inside one.
    const QString longAccented = QString("b") + QString(200, QChar(0xE9));
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    // Each '/' becomes '_', so "../../.bashrc" becomes ".._.._.bashrc", while ".", ".." and ""
    // each become "_". A kept extension trims the stem: 251 'a' + ".pdf" is 255 bytes. In ". part
    // two" the text after the last dot holds a space, so no extension is kept and the name is cut
    // to 255 'a'.
    const std::vector<Case> cases = {
        {"plain name kept", "Report 2024.pdf", "Report 2024.pdf"},
        {"climbing path flattened", "../../.bashrc", ".._.._.bashrc"},
        {"slash replaced", "a/b", "a_b"},
        {"dot-dot", "..", "_"},
        {"dot", ".", "_"},
        {"empty", "", "_"},
        {"NUL replaced", QString("x") + QChar(0) + "y", "x_y"},
        {"leading dot kept", ".hidden", ".hidden"},
        {"400 bytes cut to 255", longAscii, QString(255, 'a')},
        {"cut between characters", longAccented, QString("b") + QString(127, QChar(0xE9))},
        {"control characters replaced", QString("two\nlines\tand") + QChar(0x7F), "two_lines_and_"},
        {"a long name keeps its extension", longAscii + ".pdf", QString(251, 'a') + ".pdf"},
        {"a long ending with a space is no extension", longAscii + ". part two", QString(255, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString safe = TemporaryRoot::safeComponent(c.input);
        EXPECT_EQ(safe, c.expected);
        // Every result, not only the long cases, must fit a 255-byte file name.
        EXPECT_LE(safe.toUtf8().size(), 255);
    }
}

TEST(TemporaryRoot, JoinStaysUnderTheRoot) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The canonical path makes the expected paths comparable with join's resolved ones, even if
    // the temporary folder's path passes through a link.
    const QString base = QDir(scratch.path()).canonicalPath();
    const QString root = base + "/root";
    QDir().mkpath(root + "/Download/inside");
    QDir().mkpath(base + "/outside");
    // "escape" leads outside the root, "alias" resolves inside it, and "planted" points at a file
    // outside that does not exist.
    QFile::link(base + "/outside", root + "/escape");
    QFile::link(root + "/Download/inside", root + "/alias");
    QFile::link(base + "/outside/file", root + "/Download/planted");

    struct Case {
        const char* name;
        QStringList components;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"new file in an existing folder", {"Download", "id1", "name.txt"}, root + "/Download/id1/name.txt"},
        {"existing folder", {"Download", "inside"}, root + "/Download/inside"},
        {"link resolving inside is followed", {"alias", "f"}, root + "/Download/inside/f"},
        {"link leading outside is refused", {"escape", "f"}, std::nullopt},
        {"link as the last component is not followed", {"Download", "planted"}, std::nullopt},
        {"dot-dot refused", {"Download", "..", "x"}, std::nullopt},
        {"slash inside a component refused", {"Download/../../x"}, std::nullopt},
        {"empty component refused", {"Download", ""}, std::nullopt},
        {"hostile name made safe first", {"Download", TemporaryRoot::safeComponent("../../.bashrc")},
         root + "/Download/.._.._.bashrc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // join returns the resolved path, or nullopt when the path is refused.
        EXPECT_EQ(TemporaryRoot::join(root, c.components), c.expected);
    }
    // A root that does not exist yields nullopt even for a harmless component.
    EXPECT_EQ(TemporaryRoot::join(base + "/missing", {"x"}), std::nullopt);
}
