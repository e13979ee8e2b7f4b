#pragma once
// Wraps an account row: the row's content stays left-aligned, and a menu button with the
// single item "Sign Out" keeps its place at the trailing edge, half-transparent while the
// pointer is over the row and invisible otherwise, so the label never shifts. Signing out
// works on the row's account whether it is selected or not.

#include "app/shared/UserModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QGraphicsOpacityEffect;
class QMenu;
class QToolButton;

class SideBarItemOverlayModifier : public QWidget {
    Q_OBJECT

public:
    static constexpr double shownOpacity = 0.5;
    static constexpr int buttonWidth = 20;

    SideBarItemOverlayModifier(QWidget* content, const QString& email, UserModel* model, QWidget* parent = nullptr);

    QString email() const { return email_; }
    bool buttonShown() const { return buttonShown_; }
    QToolButton* menuButton() const { return menuButton_; }
    // The opacity the menu button is drawn at now.
    double menuButtonOpacity() const;
    QMenu* menu() const { return menu_; }
    QAction* signOutAction() const { return signOutAction_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setButtonShown(bool shown);
    void signOut();

    QString email_;
    QPointer<UserModel> model_;
    bool buttonShown_ = false;
    QToolButton* menuButton_;
    QGraphicsOpacityEffect* menuButtonOpacity_;
    QMenu* menu_;
    QAction* signOutAction_;
};
