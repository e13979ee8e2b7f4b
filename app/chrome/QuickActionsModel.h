#pragma once
// The actions the current selection allows, with the titles every menu, button and key shows
// for them. The selection is its delegate's (the inspector model's) `items`; without a
// delegate it counts as empty. One instance, made by the inspector model. Announces by hand,
// after a change. Main thread only.

#include "platform/ObservableModel.h"

#include <QPointer>
#include <QString>

class FileDetailPageModel;

class QuickActionsModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit QuickActionsModel(QObject* parent = nullptr) : platform::ObservableModel(parent) {}

    QPointer<FileDetailPageModel> delegate;

    bool isDownloadPDFEnabled = false;
    bool isExportEnabled = false;
    bool isDuplicateEnabled = false;  // also governs Copy
    bool isTrashEnabled = false;
    bool isRenameEnabled = false;
    bool isQuickLookEnabled = false;
    bool isMakeAliasEnabled = false;
    bool isGetInfoEnabled = false;
    QString downloadTitle = QStringLiteral("Download");
    QString exportTitle = QStringLiteral("Export Document");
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

    // Recomputes the flags and the star title from the selection; called on every selection
    // change. No action is offered yet, so every flag stays false.
    void updateEnabledStates() {}
};
