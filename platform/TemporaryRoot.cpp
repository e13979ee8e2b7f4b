#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kFolderName = "drivetovra";
constexpr int kMaxComponentBytes = 255;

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

// A runtime folder is only trusted when it is a folder of ours that nobody else can write.
bool usableRuntimeFolder(const QByteArray& path) {
    struct stat info {};
    if (!path.startsWith('/') || ::stat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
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
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (usableRuntimeFolder(runtime)) return QFile::decodeName(runtime) + QLatin1Char('/') + QLatin1String(kFolderName);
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
    return problem ? QString() : folder;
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
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(0), QLatin1Char('_'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) return QStringLiteral("_");
    QByteArray bytes = safe.toUtf8();
    if (bytes.size() <= kMaxComponentBytes) return safe;
    // Step back from the cut to the first byte of the character it would split.
    qsizetype cut = kMaxComponentBytes;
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
