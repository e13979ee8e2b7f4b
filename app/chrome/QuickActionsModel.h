#pragma once
// The actions the current selection allows, with the titles every menu, button and key shows
// for them, and the actions themselves as slots that menus and buttons call. The selection is
// its delegate's (the inspector model's) `items`; without a delegate it counts as empty. One
// instance, made by the inspector model; the application model installs its steps. Announces
// by hand, after a change. Main thread only.

#include "app/chrome/FileDetailPageModel.h"
#include "app/shared/QuickActionsExportMenuItem.h"
#include "datalayer/KQProviderItem.h"
#include "platform/ContentType.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class QuickActionsSteps;

class QuickActionsModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit QuickActionsModel(QObject* parent = nullptr);

    QPointer<FileDetailPageModel> delegate;

    bool isDownloadPDFEnabled = false;
    bool isExportEnabled = false;
    bool isDuplicateEnabled = false;  // also governs Copy
    bool isTrashEnabled = false;
    bool isRenameEnabled = false;
    bool isQuickLookEnabled = false;
    bool isMakeAliasEnabled = false;
    bool isGetInfoEnabled = false;
    QString downloadTitle;
    QString exportTitle;
    QString duplicateTitle = QStringLiteral("Duplicate");
    QString refreshTitle = QStringLiteral("Refresh");
    QString trashTitle = QStringLiteral("Move to Trash");
    QString removeTitle = QStringLiteral("Remove");
    QString deleteTitle = QStringLiteral("Delete");
    QString putbackTitle = QStringLiteral("Put Back");
    QString emptyTrashTitle = QStringLiteral("Empty Trash");
    bool isStarredEnabled = false;
    QString starredTitle = QStringLiteral("Add Star");
    QString quicklookTitle = QStringLiteral("Quick Look");
    QString renameTitle = QStringLiteral("Rename");
    QString getinfoTitle = QStringLiteral("Get Info");
    QString makealiasTitle = QStringLiteral("Make Alias");
    QString copyTitle = QStringLiteral("Copy");
    QList<QuickActionsExportMenuItem> exportMenuItems;

    // Installed by the application model, which outlives this model; may be null.
    void setSteps(QuickActionsSteps* steps) { m_steps = steps; }
    QuickActionsSteps* steps() const { return m_steps; }

    // Asks the user for a folder to download into; answers nothing when the user cancels. The
    // program's views install the dialog; without one nothing is ever chosen.
    using DestinationFolderChooser = std::function<std::optional<QUrl>()>;
    static void setDestinationFolderChooser(DestinationFolderChooser chooser);

    // The selection: the delegate's items, or none.
    QSet<KQProviderItem> selectedItems() const;

    // Recomputes every flag, the star title, the titles and the export formats from the
    // delegate's facts of the selection, which its texts share; called on every selection change.
    virtual void updateEnabledStates();
    // Each announces once.
    virtual void updateTitles();
    virtual void updateExportMenuItems();
    virtual QSet<QString> selectedContentTypes() const;  // by content-type identifier
    virtual QSet<bool> selectedGoogleDocumentFlags() const;
    // Asks for a folder, then downloads each selected item into it as it is (Google-native
    // documents as PDF).
    virtual void download();
    // Asks for a folder, then downloads each selected item converted to `mimeType`.
    virtual void exportItems(const QString& mimeType);
    virtual std::optional<QUrl> chooseDestinationFolder();

public slots:
    void downloadDocs();
    // The MIME type an Export entry carries; anything but one of the formats offered for the
    // selection does nothing.
    void exportSelected(const QVariant& representedObject);
    void duplicateDocs();
    void sendToTrashDocs();
    void putBack();
    void makeAliasDoc();
    void deleteDocs();
    void removeFromSharedFolder();
    void emptyTrash();
    void pasteItems();
    void moveItems();
    // Asks the page to start renaming the selected name, as a Return key would.
    void renameDoc();
    void quickLookDoc();
    void getInfoDoc();
    void starUnstar();
    void storeCopiedItems();

private:
    using SelectionFacts = FileDetailPageModel::SelectionFacts;
    const SelectionFacts& readSelection() const;
    void applyTitles(const SelectionFacts& facts);
    void applyExportMenuItems(const SelectionFacts& facts);
    void performWithSelectedIdentifiers(const std::function<void(QuickActionsSteps&, const QSet<QString>&)>& action);
    void performWithSelectedItems(const std::function<void(QuickActionsSteps&, const QSet<KQProviderItem>&)>& action);
    void perform(const std::function<void(QuickActionsSteps&)>& action);

    QuickActionsSteps* m_steps = nullptr;
};
