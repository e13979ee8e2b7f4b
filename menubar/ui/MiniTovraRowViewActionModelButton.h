#pragma once
// What the "…" menu of one popover row does for its file: Open in the browser, Download
// (a Google document as PDF) and Export in one of the document's formats, each to a folder
// the user picks. Made once per row with the row's item and the account whose list showed
// it; transfers go to that account's Drive even when another account is selected by the
// time the folder is chosen, and do nothing once it is signed out. Main thread only.

#include "app/shared/QuickActionsExportMenuItem.h"
#include "datalayer/KQProviderItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class GDatabaseManager;
class QWidget;

namespace menubar {

class MiniTovraRowViewActionModelButton : public QObject {
    Q_OBJECT

public:
    // Asks for a folder over `parent`; none when cancelled.
    using FolderChooser = std::function<std::optional<QUrl>(QWidget* parent)>;

    MiniTovraRowViewActionModelButton(KQProviderItem item, QString account, QObject* parent = nullptr);

    const KQProviderItem& item() const { return m_item; }
    const QString& account() const { return m_account; }
    bool isDownloadPDFEnabled = false;
    bool isExportEnabled = false;
    QString downloadTitle;
    QString exportTitle;
    QList<QuickActionsExportMenuItem> exportMenuItems;

    // The window the folder question is parented to.
    QPointer<QWidget> dialogParent;

    void updateEnabledStates();
    void updateExportMenuItems();
    void openItem();
    void download();
    void exportDocument(const QString& mimeType);

    // DestinationFolderDialog with the prompt "Select"; tests may put another in.
    static std::optional<QUrl> chooseDestinationFolder(QWidget* parent);
    static void setFolderChooser(FolderChooser chooser);

private:
    void setTitles();
    static std::shared_ptr<GDatabaseManager> databaseManager(const QString& account);
    std::optional<QUrl> askForFolder() const;

    KQProviderItem m_item;
    QString m_account;
};

}  // namespace menubar
