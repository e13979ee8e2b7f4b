#include "app/chrome/ui/SideBarItemOverlayModifier.h"

#include "app/chrome/ChromeTexts.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/UserModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

SideBarItemOverlayModifier::SideBarItemOverlayModifier(QWidget* content, const QString& email, UserModel* model,
                                                       QWidget* parent)
    : QWidget(parent), email_(email), model_(model)
{
    menu_ = new QMenu(this);
    signOutAction_ = menu_->addAction(QString::fromUtf8(ChromeTexts::kSignOut));
    connect(signOutAction_, &QAction::triggered, this, &SideBarItemOverlayModifier::signOut);

    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setFixedWidth(buttonWidth);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menuButton_->setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kEllipsisCircleFill),
                                             palette().color(QPalette::WindowText)));
    menuButton_->setIconSize(QSize(14, 14));
    // The menu opens from a plain click, so the button draws no indicator arrow.
    connect(menuButton_, &QToolButton::clicked, this,
            [this] { menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height()))); });
    menuButtonOpacity_ = new QGraphicsOpacityEffect(menuButton_);
    menuButtonOpacity_->setOpacity(0);
    menuButton_->setGraphicsEffect(menuButtonOpacity_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content->setParent(this);
        layout->addWidget(content);
    }
    layout->addStretch();
    layout->addWidget(menuButton_);
}

double SideBarItemOverlayModifier::menuButtonOpacity() const
{
    return menuButtonOpacity_->opacity();
}

void SideBarItemOverlayModifier::enterEvent(QEnterEvent* event)
{
    setButtonShown(true);
    QWidget::enterEvent(event);
}

void SideBarItemOverlayModifier::leaveEvent(QEvent* event)
{
    setButtonShown(false);
    QWidget::leaveEvent(event);
}

void SideBarItemOverlayModifier::setButtonShown(bool shown)
{
    buttonShown_ = shown;
    menuButtonOpacity_->setOpacity(shown ? shownOpacity : 0.0);
}

void SideBarItemOverlayModifier::signOut()
{
    // The account model sends what the account still holds first, asking when Drive cannot
    // take it, then signs it out and rereads the list, which picks a new selection if needed.
    if (model_)
        model_->requestSignOut(email_);
}
