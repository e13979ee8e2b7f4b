#pragma once
// The observable state of the main window's toolbar: which items show, which are disabled,
// whether the transfer progress shows, and the view type (icons or list) of the file area.
// One instance, owned by GeneralModel. Flags are plain fields: a writer changes them and then
// calls notifyChanged() once. Main thread only, except show/hideDownloadProgress().

#include "app/chrome/ViewOption.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QString>

class ToolbarModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit ToolbarModel(QObject* parent = nullptr);

    bool areToolbarItemVisible = true;
    // Index 0: icons, index 1: list.
    const QList<ViewOption> viewType;
    // Bound to no control; the search field works on SearchModel.
    QString searchQuery;

    bool isBackButtonDisabled = true;
    bool isForwardButtonDisabled = true;
    bool isBackButtonVisible = true;
    // Switched together with isBackButtonVisible; the navigation control follows that one.
    bool isForwardButtonVisible = true;
    bool isViewTypeVisible = true;
    bool isToogleRightSidebarVisible = true;
    bool isSortingButtonVisible = true;
    bool isMoreButtonVisible = true;
    bool isSearchFieldVisible = true;
    bool isPersonButtonVisible = true;
    bool isDownloadProgressVisisble = false;
    bool isSortingButtonDisabled = false;
    bool isMoreButtonDisabled = false;
    bool isSearchFieldDisabled = false;

    // 0 icons, 1 list. The setter runs on every store, also of the same value: it posts
    // "KQNotificationViewTypeChanging" (no object), stores "viewtype" in the standard
    // defaults and announces the change.
    int selectedViewType() const { return m_selectedViewType; }
    void setSelectedViewType(int value);

    // Idempotent: each acts and announces only when the items are in the other state.
    // Hiding clears the nine visibility flags (download progress included); showing sets
    // eight of them again (download progress stays hidden). Disabled flags are untouched.
    void hideToolbarItems();
    void showToolbarItems();

    // Callable from any thread: the step runs one main-thread turn later, only while the
    // model exists, and announces only when the flag actually changes.
    void showDownloadProgress();
    void hideDownloadProgress();

private:
    int m_selectedViewType = 0;
};
