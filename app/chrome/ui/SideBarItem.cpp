#include "app/chrome/ui/SideBarItem.h"

#include "app/shared/ChromeArtwork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr const char* kTitleName = "sideBarItemTitle";
constexpr const char* kSymbolName = "sideBarItemSymbol";

// A one-line label that ends its text with an ellipsis when the column is too narrow for
// it, rather than pushing the row's menu button out of sight. text() keeps the whole text.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QWidget* makeLabel(const QString& email)
{
    auto* label = new QWidget;
    auto* symbol = new QLabel(label);
    symbol->setObjectName(QString::fromLatin1(kSymbolName));
    symbol->setFixedSize(SideBarItem::symbolSize, SideBarItem::symbolSize);
    // Addresses are shown as they are, never read as markup.
    auto* title = new ElidingLabel(label);
    title->setObjectName(QString::fromLatin1(kTitleName));
    title->setTextFormat(Qt::PlainText);
    title->setText(email);
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(6, 4, 0, 4);
    layout->addWidget(symbol);
    layout->addWidget(title, 1);
    return label;
}

}  // namespace

SideBarItem::SideBarItem(const User& user, UserModel* model, QWidget* parent)
    : SideBarItemOverlayModifier(makeLabel(user.email), user.email, model, parent),
      user_(user),
      title_(findChild<QLabel*>(QString::fromLatin1(kTitleName))),
      symbol_(findChild<QLabel*>(QString::fromLatin1(kSymbolName)))
{
    showSelected();
}

void SideBarItem::setSelected(bool selected)
{
    if (isSelected_ == selected)
        return;
    isSelected_ = selected;
    showSelected();
}

void SideBarItem::showSelected()
{
    // On the selection's colour the row draws in the colour made for text on it.
    const QPalette::ColorRole text = isSelected_ ? QPalette::HighlightedText : QPalette::WindowText;
    const QPalette::ColorRole tint = isSelected_ ? QPalette::HighlightedText : QPalette::Highlight;
    title_->setForegroundRole(text);
    title_->update();
    symbol_->setPixmap(ChromeArtwork::pixmap(QString::fromLatin1(ChromeArtwork::kCloud), symbol_->size(),
                                             devicePixelRatioF(), palette().color(tint)));
}
