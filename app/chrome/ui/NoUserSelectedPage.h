#pragma once
// The page shown while no account is selected: the account symbol and the sign-in button,
// which runs the add-account action on the window's account model. The content sits 25
// points above the centre of the page.

#include "app/shared/UserModel.h"

#include <QPointer>
#include <QWidget>

class KQAddNewAccountStyle;
class QLabel;

class NoUserSelectedPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int symbolWidth = 70;
    static constexpr double symbolOpacity = 0.5;
    static constexpr int signInButtonHeight = 44;
    // How far the content sits above the page's centre.
    static constexpr int raise = 25;

    // Without a model, the application's account model.
    explicit NoUserSelectedPage(UserModel* model = nullptr, QWidget* parent = nullptr);

    QLabel* symbol() const { return symbol_; }
    KQAddNewAccountStyle* signInButton() const { return signInButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawSymbol();

    QPointer<UserModel> model_;
    QLabel* symbol_ = nullptr;
    KQAddNewAccountStyle* signInButton_ = nullptr;
};
