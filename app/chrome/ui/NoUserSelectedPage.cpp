/*
 * Builds the page shown while no account is selected: a tinted person symbol above a sign-in
 * button whose click runs addNewAccount on the page's account model. The symbol's pixmap is drawn
 * from the current palette, once in the constructor and again on each palette change. A vertical
 * layout with a stretch above and below centres both widgets, and its bottom margin lifts them.
 */
#include "app/chrome/ui/NoUserSelectedPage.h"

#include "app/chrome/AddNewAccount.h"
#include "app/chrome/ChromeTexts.h"
#include "app/chrome/ui/KQAddNewAccountStyle.h"
#include "app/core/GeneralModel.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/UserModel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultPadding = 16;
constexpr int kButtonTopPadding = 20;
}  // namespace

// Without a model, the application's account model is used. model_ is a QPointer, so once that
// model is destroyed the click handler passes null.
NoUserSelectedPage::NoUserSelectedPage(UserModel* model, QWidget* parent)
    : QWidget(parent), model_(model ? model : GeneralModel::shared().userModel())
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    symbol_ = new QLabel(this);
    symbol_->setFixedSize(symbolWidth, symbolWidth);
    // Must come after symbol_ is created, because drawSymbol returns early while symbol_ is null.
    drawSymbol();

    signInButton_ = new KQAddNewAccountStyle(QString::fromLatin1(ChromeArtwork::kSignInButton), signInButtonHeight, this);
    signInButton_->setAccessibleName(QString::fromUtf8(ChromeTexts::kSignInButton));
    connect(signInButton_, &QAbstractButton::clicked, this, [this] { addNewAccount(model_); });

    auto* layout = new QVBoxLayout(this);
    // A margin at the bottom twice the raise centres the content that much higher.
    layout->setContentsMargins(0, 0, 0, 2 * raise);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addSpacing(kDefaultPadding);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    // The button sits 36 points below the symbol: 16 of default padding plus 20 of button padding.
    layout->addSpacing(kDefaultPadding + kButtonTopPadding);
    layout->addWidget(signInButton_, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void NoUserSelectedPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change, such as a light/dark switch, redraws the symbol so its tint follows the
    // new WindowText colour.
    if (event->type() == QEvent::PaletteChange)
        drawSymbol();
}

void NoUserSelectedPage::drawSymbol()
{
    if (!symbol_)
        return;
    QColor tint = palette().color(QPalette::WindowText);
    // With symbolOpacity 0.5, the symbol is the text colour at half opacity.
    tint.setAlphaF(symbolOpacity);
    symbol_->setPixmap(ChromeArtwork::pixmap(QString::fromLatin1(ChromeArtwork::kPersonCropCircle),
                                             QSize(symbolWidth, symbolWidth), devicePixelRatioF(), tint));
}
