/*
 * Sets up the account's folders under the private temporary root. canonicalRoot resolves the root
 * so that later paths can be checked by prefix, and createFolders makes each folder private, one
 * level at a time. An upload folder gets a fresh UUID name. A download path must lie inside the
 * root, and each of its components must be its own safe form. An empty file is then created beside
 * it and renamed into place. discardDownload removes that file, and its folder if the folder is
 * left empty.
 */
#include "datalayer/GTemporaryStorageManager.h"

#include "datalayer/GBackEnd.h"
#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::TemporaryRoot;

namespace {

platform::Error storageError(const QString& path, const QString& why)
{
    return platform::Error{QString(GTemporaryStorageManager::errorDomain), 1,
                           QStringLiteral("Cannot prepare %1: %2").arg(path, why), {}};
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The canonical root, or the error that keeps it from being used.
std::optional<QString> canonicalRoot(std::optional<platform::Error>* error)
{
    // An empty path means TemporaryRoot::path refused the root, and whatever it wrote into `error`
    // is passed on unchanged.
    const QString root = TemporaryRoot::path(error);
    if (root.isEmpty())
        return std::nullopt;
    // canonicalFilePath resolves links and is empty when the folder does not exist, so a missing
    // root fails here.
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty()) {
        if (error)
            *error = storageError(root, QStringLiteral("the temporary folder is missing"));
        return std::nullopt;
    }
    return canonical;
}

// Each folder of `components` below `root`, created private; a link or a foreign folder
// on the way is refused rather than followed.
std::optional<platform::Error> createFolders(const QString& root, const QStringList& components)
{
    QString current = root;
    for (const QString& component : components) {
        // Each level is made or checked by ensurePrivateFolder before the next one is added below
        // it.
        current += QLatin1Char('/') + component;
        if (auto error = TemporaryRoot::ensurePrivateFolder(current))
            return error;
    }
    return std::nullopt;
}

}  // namespace

QString GTemporaryStorageManager::downloadFolderName() { return QString(GBackEnd::downloadFolderName); }

QString GTemporaryStorageManager::createUploadFolder(const QString& user, std::optional<platform::Error>* error) const
{
    const QStringList components{TemporaryRoot::safeComponent(user), QString(uploadFolderName),
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
    std::optional<platform::Error> problem;
    const std::optional<QString> root = canonicalRoot(&problem);
    // When the root cannot be resolved, the path is still built on TemporaryRoot::location(), but
    // no folder is made and `problem` says why.
    const QString folder = root.value_or(TemporaryRoot::location()) + QLatin1Char('/') + components.join(QLatin1Char('/'));
    if (root)
        problem = createFolders(*root, components);
    if (error)
        *error = problem;
    return folder;
}

std::optional<QString> GTemporaryStorageManager::downloadLocation(const QString& user, const QString& identifier,
                                                                  const QString& filename)
{
    return GBackEnd::downloadPath(user, identifier, filename);
}

std::optional<platform::Error> GTemporaryStorageManager::prepareDownloadLocation(const QString& path)
{
    std::optional<platform::Error> error;
    const std::optional<QString> root = canonicalRoot(&error);
    if (!root)
        return error;
    // The trailing slash keeps a sibling such as "{root}-old/x" from passing, and it also rejects
    // the root itself.
    if (!path.startsWith(*root + QLatin1Char('/')))
        return storageError(path, QStringLiteral("it is outside the temporary folder"));
    // For root "/t" and path "/t/u/Download/x/a.txt", this gives u, Download, x and a.txt; only
    // the last one is a file.
    const QStringList components = path.mid(root->size() + 1).split(QLatin1Char('/'));
    for (const QString& component : components) {
        if (component != TemporaryRoot::safeComponent(component))
            return storageError(path, QStringLiteral("it is not a plain path"));
    }
    // Every component but the last is made as a folder.
    if (auto failure = createFolders(*root, components.mid(0, components.size() - 1)))
        return failure;
    if (!TemporaryRoot::join(*root, components))
        return storageError(path, QStringLiteral("it is a symbolic link"));

    // Written beside the file and renamed over it: whatever stood at the name (even a link
    // made meanwhile) is replaced, and no other file is ever truncated.
    const QString folder = QFileInfo(path).path();
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.prepare-XXXXXX"));
    // mkostemp creates a new, uniquely named file and writes that name into the buffer in place,
    // so the rename below moves that exact file.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return storageError(path, systemError());
    ::close(fd);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read before unlink, because unlink could overwrite it.
        const QString why = systemError();
        ::unlink(temporary.constData());
        return storageError(path, why);
    }
    return std::nullopt;
}

void GTemporaryStorageManager::discardDownload(const QString& path)
{
    // rmdir only removes an empty folder, so another fetch's file keeps the item's folder, and
    // failures of both calls are ignored.
    if (path.isEmpty())
        return;
    ::unlink(QFile::encodeName(path).constData());
    ::rmdir(QFile::encodeName(QFileInfo(path).path()).constData());
}
