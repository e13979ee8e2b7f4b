/*
 * Builds the no-account page as one centred column: stretch, a 24-pixel person symbol, a 16-pixel
 * invitation, the add-account button, then stretch again. A click on the button opens the
 * new-account URL through ContentView::openURL; the page keeps no other state.
 */
#include "menubar/ui/ContentViewNoUser.h"

#include "app/shared/ChromeArtwork.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/ui/ContentView.h"
#include "menubar/ui/KQAddNewAccountStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace menubar {

ContentViewNoUser::ContentViewNoUser(QWidget* parent) : QWidget(parent)
{
    // Fixed at pageHeight (120) so this page has the same height whatever its labels need; the
    // column is laid out inside it.
    setFixedHeight(pageHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // This stretch and the one at the end split the leftover height equally, which centres the
    // group vertically.
    layout->addStretch();

    auto* symbol = new QLabel(this);
    symbol->setObjectName("personSymbol");
    // The symbol is tinted with the palette's window text colour, taken once here, and rendered at
    // this widget's device pixel ratio.
    symbol->setPixmap(ChromeArtwork::pixmap(ChromeArtwork::kPersonCropCircle, QSize(24, 24), devicePixelRatioF(),
                                            palette().color(QPalette::WindowText)));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    auto* invitation = new QLabel(QString::fromUtf8(MenuBarStrings::kAddUserAccountToStart), this);
    // Plain text, so the string is never read as rich text.
    invitation->setTextFormat(Qt::PlainText);
    invitation->setAlignment(Qt::AlignCenter);
    QFont large = invitation->font();
    large.setPixelSize(16);
    invitation->setFont(large);
    layout->addWidget(invitation);

    m_addAccount = new KQAddNewAccountStyle(QString::fromUtf8(MenuBarStrings::kAddAccount),
                                            ChromeArtwork::icon(ChromeArtwork::kPersonCropCircleBadgePlus, Qt::white),
                                            this);
    // Extra gap before the button, on top of the layout's 8-pixel spacing.
    layout->addSpacing(8);
    // AlignCenter keeps the button at its own size hint instead of stretched across the column.
    layout->addWidget(m_addAccount, 0, Qt::AlignCenter);
    layout->addStretch();
    // The page is the connection's context, so the connection ends when the page is destroyed.
    connect(m_addAccount, &QPushButton::clicked, this,
            [] { ContentView::openURL(QUrl(QString::fromLatin1(MenuBarStrings::kNewAccountUrl))); });
}

}  // namespace menubar
