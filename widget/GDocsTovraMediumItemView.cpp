#include "widget/GDocsTovraMediumItemView.h"

#include "widget/ColorScheme.h"

#include "app/shared/IconDocumentBuilder.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "datalayer/GDownloadWorker.h"
#include "googleapi/EndpointSettings.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCornerRadius = 12;
constexpr int kIconCell = 30;
constexpr int kIconSize = 32;
constexpr int kIconLeadingPadding = 20;
constexpr int kSpacing = 8;
constexpr int kNameLeadingPadding = 6;

// The file's name on one line, elided at the end; shown literally, whatever it holds.
class NameLabel : public QWidget {
public:
    NameLabel(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
    {
        QFont medium = font();
        medium.setWeight(QFont::Medium);
        setFont(medium);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(name);
    }

    QSize sizeHint() const override { return {0, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        QString line = m_name;
        // Line breaks would otherwise start a second line or be dropped.
        for (QChar& c : line) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
        }
        const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, width(), Qt::TextSingleLine);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString m_name;
};

}  // namespace

GDocsTovraMediumItemView::GDocsTovraMediumItemView(KQProviderItem item_, int height_, QWidget* parent)
    : QAbstractButton(parent), item(std::move(item_)), rowHeight(height_)
{
    setMaximumHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(item.filenameNoExt);
    setToolTip(item.filenameNoExt);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, kSpacing, 0);
    layout->setSpacing(kSpacing);
    // The icon is painted by the row over this cell, as it overflows it (see paintEvent).
    m_iconCell = new QWidget(this);
    m_iconCell->setFixedSize(kIconCell, kIconCell);
    m_iconCell->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_iconCell, 0, Qt::AlignVCenter);
    layout->addSpacing(kNameLeadingPadding);
    layout->addWidget(new NameLabel(item.filenameNoExt, this), 1, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

QUrl GDocsTovraMediumItemView::address(const KQProviderItem& item)
{
    if (item.itemIdentifier.isEmpty())
        return {};
    // Encoded, so "&" or "#" in an identifier cannot change where the address leads.
    const QUrl url = GDownloadWorker::linkFileURL(item.itemIdentifier);
    // The web root the rest of the suite accepts: https, or http on loopback (the fake Drive).
    return googleapi::isAcceptableEndpoint(url) ? url : QUrl();
}

void GDocsTovraMediumItemView::open() const
{
    const QUrl url = address(item);
    if (!url.isEmpty())
        openInPreferredBrowser(url);
}

QSize GDocsTovraMediumItemView::sizeHint() const
{
    return {kIconCell + 2 * kSpacing + kNameLeadingPadding, rowHeight};
}

QSize GDocsTovraMediumItemView::minimumSizeHint() const
{
    return {kIconCell + 2 * kSpacing + kNameLeadingPadding, std::min(rowHeight, kIconCell)};
}

void GDocsTovraMediumItemView::keyPressEvent(QKeyEvent* event)
{
    // Space is the button's own; Enter works as it does on a focused button.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void GDocsTovraMediumItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, colorScheme(*this) == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08) : QColor(Qt::white));

    // The icon is 32 by 32 with 20 of leading padding, centred in its 30 by 30 cell: it
    // overflows the cell, ending up 9 in from the cell's leading edge and 1 above its top.
    const QRect cell = m_iconCell->geometry();
    const QRect target(cell.x() + kIconLeadingPadding - (kIconLeadingPadding + kIconSize - kIconCell) / 2,
                       cell.y() - (kIconSize - kIconCell) / 2, kIconSize, kIconSize);
    const QIcon icon = IconDocumentBuilder::shared().icon(item.contentImageType());
    const QPixmap source = icon.pixmap(QSize(kIconSize, kIconSize) * 2);
    if (!source.isNull()) {
        // Scaled to fill, keeping the aspect ratio.
        QRect drawn(QPoint(), source.size().scaled(target.size(), Qt::KeepAspectRatioByExpanding));
        drawn.moveCenter(target.center());
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        painter.drawPixmap(drawn, source);
        painter.restore();
    }

    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
    }
}
