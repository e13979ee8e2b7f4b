#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kFolderName = "drivetovra";
constexpr int kMaxComponentBytes = 255;
// Longer, or with a space, what follows the last dot is part of the name, not its type.
constexpr int kMaxExtensionLength = 16;

enum ErrorCode : qint64 {
    kCannotCreate = 1,
    kNotAFolder = 2,
    kForeignOwner = 3,
    kModeTooWide = 4,
};

Error makeError(ErrorCode code, const QString& folder, const QString& why) {
    return Error{QString::fromLatin1(kTemporaryRootErrorDomain), code,
                 QStringLiteral("The temporary folder %1 cannot be used: %2").arg(folder, why), {}};
}

constexpr const char* kLockName = ".lock";

// One open lock file per root folder for the life of the process: closing it would drop
// the shared lock that keeps other processes from sweeping our transfers away.
int lockFileFor(const QString& root) {
    static QMutex mutex;
    static QHash<QString, int> descriptors;
    QMutexLocker locker(&mutex);
    if (auto it = descriptors.constFind(root); it != descriptors.cend()) return *it;
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(kLockName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) descriptors.insert(root, fd);
    return fd;
}

bool isInside(const QString& path, const QString& root) {
    if (root == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

bool isPlainName(const QString& component) {
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..") &&
           !component.contains(QLatin1Char('/')) && !component.contains(QChar(0));
}

}  // namespace

QString TemporaryRoot::location() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache + QLatin1Char('/') + QLatin1String(kFolderName) + QLatin1String("/tmp");
}

QString TemporaryRoot::path(std::optional<Error>* error) {
    const QString folder = location();
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent)) {
        if (error) *error = makeError(kCannotCreate, folder, QStringLiteral("its parent folder cannot be created"));
        return {};
    }
    auto problem = ensurePrivateFolder(folder);
    if (error) *error = problem;
    if (problem) return {};
    static QMutex mutex;
    static QSet<QString> swept;
    QMutexLocker locker(&mutex);
    if (!swept.contains(folder)) {
        swept.insert(folder);
        sweepLeftovers(folder);
    }
    return folder;
}

bool TemporaryRoot::sweepLeftovers(const QString& root) {
    const int fd = lockFileFor(root);
    if (fd < 0) return false;
    // Held exclusively only when no other process holds it shared: then nothing in the
    // folder belongs to a transfer still running elsewhere.
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (alone) {
        const QFileInfoList entries =
            QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName() == QLatin1String(kLockName)) continue;
            // Links are removed, never followed.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
    ::flock(fd, LOCK_SH);
    return alone;
}

std::optional<Error> TemporaryRoot::ensurePrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return makeError(kCannotCreate, folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Opened without following a link, then checked through the open handle, so what is
    // checked is what is there.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return makeError(kNotAFolder, folder, QStringLiteral("it is not a folder or is a symbolic link"));
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!statted || !S_ISDIR(info.st_mode)) return makeError(kNotAFolder, folder, QStringLiteral("it is not a folder"));
    if (info.st_uid != ::geteuid()) return makeError(kForeignOwner, folder, QStringLiteral("it belongs to another user"));
    if ((info.st_mode & 077) != 0) {
        return makeError(kModeTooWide, folder, QStringLiteral("other users have access to it"));
    }
    return std::nullopt;
}

QString TemporaryRoot::safeComponent(const QString& name) {
    QString safe = name;
    // A control character in a file name breaks every listing and script that meets it.
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('_');
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) return QStringLiteral("_");
    // A UTF-16 unit takes at most 3 bytes in UTF-8: most names need no encoding to be measured.
    if (safe.size() * 3 <= kMaxComponentBytes) return safe;
    if (safe.toUtf8().size() <= kMaxComponentBytes) return safe;
    // The extension says what opens the file: the stem gives way.
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? safe.mid(dot) : QString();
    const bool isExtension = extension.size() > 1 && extension.size() <= kMaxExtensionLength
        && !extension.contains(QLatin1Char(' '));
    if (!isExtension) return cutToBytes(safe, kMaxComponentBytes);
    return fittedName(safe.left(dot), extension);
}

QString TemporaryRoot::fittedName(const QString& stem, const QString& ending) {
    const qsizetype room = kMaxComponentBytes - ending.toUtf8().size();
    if (room <= 0) return cutToBytes(stem + ending, kMaxComponentBytes);
    return cutToBytes(stem, room) + ending;
}

QString TemporaryRoot::cutToBytes(const QString& text, qsizetype maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return text;
    // Step back from the cut to the first byte of the character it would split.
    qsizetype cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.truncate(cut);
    return QString::fromUtf8(bytes);
}

std::optional<QString> TemporaryRoot::join(const QString& root, const QStringList& components) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return std::nullopt;
    for (const auto& component : components) {
        if (!isPlainName(component)) return std::nullopt;
    }
    QString current = canonicalRoot;
    bool onDisk = true;  // past the first missing component nothing can be a link yet
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString candidate = current + QLatin1Char('/') + components[i];
        if (!onDisk) {
            current = candidate;
            continue;
        }
        struct stat info {};
        if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0) {
            onDisk = false;
            current = candidate;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            current = candidate;
            continue;
        }
        if (i == components.size() - 1) return std::nullopt;
        const QString resolved = QFileInfo(candidate).canonicalFilePath();
        if (resolved.isEmpty() || !isInside(resolved, canonicalRoot)) return std::nullopt;
        current = resolved;
    }
    return current;
}

}  // namespace platform
