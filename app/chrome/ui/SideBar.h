#pragma once
// The window's left column: the "Accounts" section listing the signed-in accounts by
// e-mail, in the account model's order, with the list's selection bound to the model's
// selected account, and the "Add account" bar under it.

#include "app/shared/User.h"
#include "app/shared/UserModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class BottomBarView;
class QLabel;
class QListWidget;
class SideBarItem;

class SideBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 190;

    explicit SideBar(UserModel* model, QWidget* parent = nullptr);

    QLabel* sectionHeader() const { return sectionHeader_; }
    QListWidget* list() const { return list_; }
    BottomBarView* bottomBar() const { return bottomBar_; }
    int rowCount() const;
    SideBarItem* row(int index) const;

private:
    void modelDidChange();
    void showRows();
    void showSelection();
    void showRowsSelected();
    void listSelectionDidChange();

    QPointer<UserModel> model_;
    QList<User> shownUsers_;
    QLabel* sectionHeader_;
    QListWidget* list_;
    BottomBarView* bottomBar_;
    // Set while the list follows the model, so that the list's own signal is not taken for
    // the user's choice.
    bool followingModel_ = false;
};
