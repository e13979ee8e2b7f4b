#pragma once
// The main application's one application-wide model: owns the window's sub-models (search,
// toolbar, accounts, page container, transfer progress), picks the account every command
// applies to, answers what the menus and views ask about the current folder, and reacts to
// the data layer's change, connectivity and error notifications. One per process, made on
// first use of shared() and kept until the process ends. Main thread only.

#include "app/core/StackForNavigationMenu.h"
#include "datalayer/GData.h"
#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CoordinatorModel;
class DownloadProgessViewModel;
class GDatabaseManager;
class KQProviderItem;
class MainWindowSteps;
class PageContainerModel;
class SearchModel;
class ToolbarModel;
class UserModel;

class GeneralModel : public platform::ObservableModel {
    Q_OBJECT

public:
    static GeneralModel& shared();
    ~GeneralModel() override;

    SearchModel* searchModel() const { return m_searchModel; }
    ToolbarModel* toolbarModel() const { return m_toolbarModel; }
    UserModel* userModel() const { return m_userModel; }
    PageContainerModel* pageContainerModel() const { return m_pageContainerModel; }
    DownloadProgessViewModel* downloadProgressModel() const { return m_downloadProgressModel; }

    // The selected account's coordinators in list order; the first is the current one.
    QList<std::shared_ptr<CoordinatorModel>> coordinatorsOfSelectedUser() const;
    std::shared_ptr<CoordinatorModel> currentCoordinator() const;

    // Queries; without a selected account each answers its fallback.
    std::optional<QString> currentFolderIdentifier() const;
    std::shared_ptr<GDatabaseManager> currentDatabaseManager() const;
    bool hasTrashedItems() const;
    bool isTrashFolder() const;
    bool isSharedWithMeFolder() const;
    bool isSearching() const;
    bool isRootFolder() const;
    std::optional<QString> storageUsedText() const;
    QString storageLimitText() const;
    std::optional<QString> currentAccessToken() const;
    std::optional<bool> isCurrentAccessTokenExpired() const;
    // The completion runs on the main thread; at once with nothing without an account.
    void refreshCurrentAccessToken(std::function<void(std::optional<bool>)> completion);

    // Navigation.
    void requestToForceRefresh();
    void endSearch();
    QList<StackForNavigationMenu> backwardNavigationStack() const;
    void goToNavigationStack(const std::optional<QString>& identifier);
    void selectItem(const GData& data);

    // Quick look of the first row: the Quick Look command opens the preview, a settled
    // selection updates an open one (an empty selection, or a first row that cannot be
    // previewed, closes it). Folders, the Trash, "Shared With Me" and rows that cannot be
    // downloaded are never previewed.
    void quickLook(const QList<KQProviderItem>& rows);
    void updateQuickLook(const QList<KQProviderItem>& rows);
    static bool isQuickLookable(const KQProviderItem& row);

    // The selected account's copy buffer; without an account it is empty.
    int copiedItemsCount() const;
    bool isCopyBufferEmpty() const;
    // Whether the items were copied from another folder than the current one, where Move
    // makes sense.
    bool isCopySourceDifferentFromCurrentFolder() const;
    void storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent);
    void pasteCopiedItems();
    // Only while Move is offered: never into the folder the items came from, nor a pseudo folder.
    void moveCopiedItemsHere();
    // Empties the buffer and takes the marker off the clipboard, if it is still there.
    void clearCopiedItems();
    // Copy, Paste and Move availability from the selection, the folder and the buffer.
    void updateCopyFlags();

    // Item operations on the selected account: each hands the change to the account's mirror,
    // then registers its undo, plays its sound, posts its notice and lists the current folder
    // again. Main thread only.
    void open(const QList<KQProviderItem>& rows);
    void rename(const QString& identifier, const QString& newName);
    // Whether `name` may become an item's name. One refused for a control character is told
    // on the error banner: a pasted line break is easily missed, while a blank name that
    // puts the old one back says enough.
    static bool acceptsNewName(const QString& name);
    void moveToTrash(const QSet<QString>& identifiers);
    void putBack(const QSet<QString>& identifiers);
    void star(const QSet<QString>& identifiers);
    void unstar(const QSet<QString>& identifiers);
    void move(const QSet<QString>& identifiers, const QString& target);
    void duplicate(const QSet<QString>& identifiers);
    void makeAlias(const QSet<QString>& identifiers);
    void deleteItems(const QSet<KQProviderItem>& rows);
    void removeFromSharedFolder(const QSet<KQProviderItem>& rows);
    void emptyTrash();
    void createNewFolder();
    void requestUploadDocuments();
    // The views' delete key: puts the rows back when the first is in the Trash, else trashes them.
    void trashOrPutBack(const QSet<KQProviderItem>& rows);

    // Undo and redo: an operation on the items of the account `email` that its mirror still
    // holds, whichever account is selected; nothing when the account or every item is gone.
    enum class ItemOperation { moveToTrash, putBack, star, unstar, move };
    void performOnAccount(const QString& email, ItemOperation operation, const QSet<QString>& identifiers,
                          const QString& target = QString());
    // Milliseconds between a new folder's listing and its selection; 200.
    void setNewFolderSelectionDelay(int milliseconds) { m_newFolderSelectionDelayMs = milliseconds; }

    // Notification handlers, run on the main thread.
    void signalProviderDidChange();
    void networkConnectiondidChange();
    void databaseBackEndErrorRaised(const platform::Notification& notification);

private:
    // The selection follows each placeholder Drive replaced to the item that took its place.
    void placeholdersReplaced(const platform::Notification& notification);
    GeneralModel();
    // The item operations on one account's coordinator (none: the calls are skipped).
    void perform(const std::shared_ptr<CoordinatorModel>& coordinator, ItemOperation operation,
                 const QSet<QString>& identifiers, const QString& target);
    void reloadCurrentFolder();
    void copyInto(const QSet<QString>& identifiers, bool alias);
    // Not the Trash (nor a folder opened from it), "Shared With Me" or search results.
    bool canCreateInCurrentFolder() const;

    SearchModel* m_searchModel = nullptr;
    ToolbarModel* m_toolbarModel = nullptr;
    UserModel* m_userModel = nullptr;
    PageContainerModel* m_pageContainerModel = nullptr;
    DownloadProgessViewModel* m_downloadProgressModel = nullptr;
    std::unique_ptr<MainWindowSteps> m_steps;
    QList<platform::NotificationCenter::Token> m_observers;
    int m_newFolderSelectionDelayMs = 200;
};
