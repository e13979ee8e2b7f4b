/*
 * Builds the add-account bar. A flat, expanding button fills the whole bar through a one-item
 * stacked layout. Inside the button, a row holds the symbol, the text and a trailing stretch. A
 * click runs addNewAccount on the model, which is held through a QPointer and so reads as null
 * once the model is gone.
 */
#include "app/chrome/ui/BottomBarView.h"

#include "app/chrome/AddNewAccount.h"
#include "app/chrome/ChromeTexts.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/UserModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

BottomBarView::BottomBarView(UserModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setFixedHeight(barHeight);

    button_ = new QPushButton(this);
    button_->setFlat(true);
    // The button shows no text of its own, so the accessible name carries the visible label's
    // words.
    button_->setAccessibleName(QString::fromUtf8(ChromeTexts::kAddAccount));
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(button_, &QPushButton::clicked, this, [this] { addNewAccount(model_); });

    // The label is laid out inside the button and lets the pointer through, so the whole
    // bar, also right of the text, is the button.
    const QString symbolName = QString::fromLatin1(ChromeArtwork::kPersonCropCircleBadgePlus);
    auto* symbol = new QLabel(button_);
    // The width follows the symbol's proportions at the fixed 18-point height, so a wider symbol
    // takes more room without growing taller.
    const QSize symbolSize(ChromeArtwork::widthForHeight(symbolName, symbolHeight), symbolHeight);
    // Drawn at the device pixel ratio so it is sharp on dense screens, and in the window text
    // colour so it matches the label beside it.
    symbol->setPixmap(ChromeArtwork::pixmap(symbolName, symbolSize, devicePixelRatioF(),
                                            palette().color(QPalette::WindowText)));
    auto* text = new QLabel(QString::fromUtf8(ChromeTexts::kAddAccount), button_);
    for (QLabel* label : {symbol, text})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(button_);
    row->addWidget(symbol);
    row->addWidget(text);
    row->addStretch();

    // With a single widget, the stacked layout makes the button cover the full 44-point bar.
    auto* layout = new QStackedLayout(this);
    layout->addWidget(button_);
}
