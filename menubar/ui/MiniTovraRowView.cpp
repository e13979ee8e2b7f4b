#include "menubar/ui/MiniTovraRowView.h"

#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/ui/KQProviderItemImages.h"
#include "menubar/ContentViewModel.h"
#include "menubar/ui/MiniTovraRowViewActionButton.h"
#include "menubar/ui/MiniTovraRowViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace menubar {

namespace {
constexpr int kSpacing = 8;
constexpr int kActionTrailing = 4;
}  // namespace

MiniTovraRowView::MiniTovraRowView(ContentViewModel* model, KQProviderItem item, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_item(std::move(item))
{
    // File names come from outside: drawn as plain text, one line, never as a mnemonic.
    setAccessibleName(m_item.filenameNoExt);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A Google document's drawn page replaces the system's icon once drawn.
    connect(&IconDocumentBuilder::shared(), &IconDocumentBuilder::kindRendered, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->openItem(m_item.itemIdentifier);
    });
    // A list is emptied when another account's load starts, so the rows shown are always
    // those of the account selected when they were made.
    const std::optional<User> account = m_model ? m_model->selectedUser() : std::nullopt;
    m_actionButton = new MiniTovraRowViewActionButton(m_item, account ? account->email : QString(), this);
}

void MiniTovraRowView::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    const int side = MiniTovraRowViewActionButton::side;
    m_actionButton->move(width() - kActionTrailing - side, (height() - side) / 2);
}

QSize MiniTovraRowView::sizeHint() const
{
    return QSize(leading + iconSlot + kSpacing + actionsSlot, iconSlot + 2 * MiniTovraRowViewStyle::verticalPadding);
}

QSize MiniTovraRowView::minimumSizeHint() const
{
    return sizeHint();
}

QRect MiniTovraRowView::nameRect() const
{
    const int left = leading + iconSlot + kSpacing;
    return QRect(left, 0, std::max(0, width() - actionsSlot - left), height());
}

QString MiniTovraRowView::shownName() const
{
    // One line: a name holding line breaks shows them as spaces.
    QString name = m_item.filenameNoExt;
    for (QChar& c : name) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return fontMetrics().elidedText(name, Qt::ElideRight, nameRect().width());
}

QColor MiniTovraRowView::tint() const
{
    return MiniTovraRowViewStyle::tint(KQProviderItemImages::isDarkAppearance(), isDown());
}

bool MiniTovraRowView::hitButton(const QPoint& pos) const
{
    // The actions button's slot keeps its own clicks.
    return rect().adjusted(0, 0, -actionsSlot, 0).contains(pos);
}

void MiniTovraRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), MiniTovraRowViewStyle::cornerRadius, MiniTovraRowViewStyle::cornerRadius);
    painter.fillPath(shape, tint());

    // The 32-point icon centred on its 24-point slot, overhanging by 4 above and below.
    const QIcon icon = IconDocumentBuilder::shared().icon(m_item.contentImageType());
    const int top = (height() - iconHeight) / 2;
    const QRect iconRect(leading + (iconSlot - iconHeight) / 2, top, iconHeight, iconHeight);
    icon.paint(&painter, iconRect);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
}

}  // namespace menubar
