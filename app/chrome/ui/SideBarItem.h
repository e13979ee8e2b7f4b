#pragma once
// One account row of the sidebar: the account's e-mail beside a cloud symbol, carrying the
// row's hover "Sign Out" menu.

#include "app/chrome/ui/SideBarItemOverlayModifier.h"
#include "app/shared/User.h"

#include <QWidget>

class QLabel;
class UserModel;

class SideBarItem : public SideBarItemOverlayModifier {
    Q_OBJECT

public:
    static constexpr int symbolSize = 16;

    SideBarItem(const User& user, UserModel* model, QWidget* parent = nullptr);

    const User& user() const { return user_; }
    QLabel* title() const { return title_; }

    // Drawn for the list's selection colour while the row is selected.
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

private:
    void showSelected();

    User user_;
    QLabel* title_;
    QLabel* symbol_;
    bool isSelected_ = false;
};
