#include "app/shared/ui/DestinationFolderDialog.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace DestinationFolderDialog {

namespace {

// The program's own suite keeps the folder last chosen.
const QString kLastFolderKey = QStringLiteral("lastDestinationFolder");

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

QString startingFolder()
{
    const std::optional<QString> last = platform::UserDefaults::standard().string(kLastFolderKey);
    if (last && isFolder(*last))
        return *last;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (isFolder(downloads))
        return downloads;
    return QDir::homePath();
}

std::optional<QUrl> choose(QWidget* parent, const QString& acceptLabel)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    dialog.setObjectName(QString::fromLatin1(kObjectName));
    dialog.setDirectory(startingFolder());
    // The folder the dialog checked (an existing folder) as it was accepted. selectedUrls()
    // works the answer out again from the views as they are when asked: the selected rows
    // first, else the typed name, else the folder shown.
    std::optional<QString> chosen;
    QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [&chosen](const QStringList& files) {
        chosen = files.size() == 1 ? std::optional<QString>(files.first()) : std::nullopt;
    });
    if (dialog.exec() != QDialog::Accepted || !chosen || !isFolder(*chosen))
        return std::nullopt;
    const QString folder = QFileInfo(*chosen).absoluteFilePath();
    platform::UserDefaults::standard().setString(kLastFolderKey, folder);
    return QUrl::fromLocalFile(folder);
}

}  // namespace DestinationFolderDialog
