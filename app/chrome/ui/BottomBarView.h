#pragma once
// The bar under the sidebar's account list: one borderless button across the whole bar,
// "Add account" beside its symbol, running the add-account action on the account model.

#include "app/shared/UserModel.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

class BottomBarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 44;
    static constexpr int symbolHeight = 18;

    explicit BottomBarView(UserModel* model, QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }

private:
    QPointer<UserModel> model_;
    QPushButton* button_;
};
