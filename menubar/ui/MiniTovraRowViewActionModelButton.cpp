/*
 * Backs the actions of one row's menu. The constructor sets the titles and builds one export entry
 * per format known for the item's filename extension, and updateEnabledStates refreshes both. Open
 * sends the item's link to the browser. Download and Export ask for a folder through the
 * process-wide chooser, or through the dialog when no chooser is set. They then look up the
 * database manager of the account that made the row and start a transfer, with
 * DownloaderUploaderModel::addTransferProgress passed as the progress callback.
 */
#include "menubar/ui/MiniTovraRowViewActionModelButton.h"

#include "app/shared/CoordinatorModel.h"
#include "app/shared/ExportFormats.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/UserModel.h"
#include "app/shared/ui/DestinationFolderDialog.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/GDownloadWorker.h"
#include "menubar/DownloaderUploaderModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/MenuBarStrings.h"
#include "platform/ContentType.h"

#include <QWidget>

namespace menubar {

namespace {

// One chooser for the whole process, created empty on first use; askForFolder treats an empty
// chooser as a request to use chooseDestinationFolder.
MiniTovraRowViewActionModelButton::FolderChooser& folderChooser()
{
    static MiniTovraRowViewActionModelButton::FolderChooser chooser;
    return chooser;
}

}  // namespace

MiniTovraRowViewActionModelButton::MiniTovraRowViewActionModelButton(KQProviderItem item, QString account,
                                                                     QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_account(std::move(account))
{
    setTitles();
    updateExportMenuItems();
}

void MiniTovraRowViewActionModelButton::setTitles()
{
    // A Google item is offered as PDF, so its title says so; any other item gets the plain
    // download title.
    downloadTitle = QString::fromLatin1(m_item.isGoogleItem() ? MenuBarStrings::kDownloadAsPdf : MenuBarStrings::kDownload);
    exportTitle = QString::fromLatin1(MenuBarStrings::kExportDocument);
}

void MiniTovraRowViewActionModelButton::updateEnabledStates()
{
    isDownloadPDFEnabled = m_item.canDownload();
    // Only provisional: updateExportMenuItems, called two lines on, sets it false again when the
    // item's type has no export formats.
    isExportEnabled = true;
    setTitles();
    updateExportMenuItems();
}

void MiniTovraRowViewActionModelButton::updateExportMenuItems()
{
    // Cleared first so a repeated call replaces the entries instead of appending to them.
    exportMenuItems.clear();
    const QString extension = m_item.contentType().preferredFilenameExtension();
    // An empty extension skips the lookup entirely, and so does an extension for which
    // exportFormats returns nothing; in both cases there is no menu and export turns off.
    const std::optional<QList<ExportFormat>> formats = extension.isEmpty() ? std::nullopt : exportFormats(extension);
    if (!formats) {
        isExportEnabled = false;
        return;
    }
    // The entries can outlive this object; the guarded pointer turns a later pick into nothing
    // once the object is deleted.
    QPointer<MiniTovraRowViewActionModelButton> self(this);
    for (const ExportFormat& format : *formats) {
        exportMenuItems << QuickActionsExportMenuItem::make(format.title, format.mimeType, [self](const QString& mimeType) {
            if (self)
                self->exportDocument(mimeType);
        });
    }
    isExportEnabled = true;
}

void MiniTovraRowViewActionModelButton::openItem()
{
    // An invalid link opens nothing.
    const QUrl url = GDownloadWorker::linkFileURL(m_item.itemIdentifier);
    if (url.isValid())
        openInPreferredBrowser(url);
}

std::shared_ptr<GDatabaseManager> MiniTovraRowViewActionModelButton::databaseManager(const QString& account)
{
    // The account whose list showed the row, never whichever is selected now.
    for (const auto& coordinator : std::as_const(GeneralModel::shared().userModel()->coordinators)) {
        // Matched on the user string, and the first matching coordinator wins; with no match the
        // caller drops the transfer.
        if (coordinator->user == account)
            return coordinator->databaseManager;
    }
    return nullptr;
}

std::optional<QUrl> MiniTovraRowViewActionModelButton::askForFolder() const
{
    // A chooser set through setFolderChooser replaces the dialog; both get dialogParent, which is
    // null if that window was deleted.
    return folderChooser() ? folderChooser()(dialogParent) : chooseDestinationFolder(dialogParent);
}

void MiniTovraRowViewActionModelButton::download()
{
    // The list may be rebuilt, and this row's model deleted, while the dialog runs: what the
    // transfer needs is copied first.
    const QString identifier = m_item.itemIdentifier;
    const QString account = m_account;
    const std::optional<QUrl> folder = askForFolder();
    // Cancelled: nothing starts, and no account lookup is made.
    if (!folder)
        return;
    const std::shared_ptr<GDatabaseManager> manager = databaseManager(account);
    if (!manager)
        return;
    // No target type and false, unlike exportDocument, which passes the chosen type and true.
    manager->downloadAsset(identifier, *folder, std::nullopt, false, &DownloaderUploaderModel::addTransferProgress);
}

void MiniTovraRowViewActionModelButton::exportDocument(const QString& mimeType)
{
    const QString identifier = m_item.itemIdentifier;
    const QString account = m_account;
    const std::optional<QUrl> folder = askForFolder();
    if (!folder)
        return;
    // A MIME type that ContentType cannot map stops the export, though the folder has already been
    // asked for.
    const std::optional<platform::ContentType> type = platform::ContentType::fromMimeType(mimeType);
    if (!type)
        return;
    const std::shared_ptr<GDatabaseManager> manager = databaseManager(account);
    if (!manager)
        return;
    manager->downloadAsset(identifier, *folder, type, true, &DownloaderUploaderModel::addTransferProgress);
}

std::optional<QUrl> MiniTovraRowViewActionModelButton::chooseDestinationFolder(QWidget* parent)
{
    // The same dialog on every desktop, so the prompt reads "Select" everywhere.
    return DestinationFolderDialog::choose(parent, QString::fromLatin1(MenuBarStrings::kSelect));
}

void MiniTovraRowViewActionModelButton::setFolderChooser(FolderChooser chooser)
{
    // Replaces the shared chooser for every instance; an empty function brings the dialog back.
    folderChooser() = std::move(chooser);
}

}  // namespace menubar
