/*
 * Lays out the close button, the bold title and the open button in one row and forwards their
 * clicks to the owner's actions; Escape clicks the close button. A left press on the row moves the
 * window, through the window system where it can, otherwise by following the mouse with
 * m_dragOffset, which only that path sets and release clears.
 */
#include "quicklook/QuickLookPreviewPaneltoolbar.h"

#include "quicklook/QLPreviewButton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>

namespace {

// Inset at both ends of the row.
constexpr int kPadding = 6;
constexpr qreal kOpenButtonRadius = 4;
// Edge of the close icon in device-independent pixels.
constexpr int kCloseSize = 16;

// A filled circle with a cross cut out of it.
QIcon closeIcon(const QColor& colour)
{
    // Drawn at the device ratio for sharpness: at 2.0 the pixmap is 32 by 32 for a 16-pixel icon.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kCloseSize, kCloseSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Inset by 1 so the antialiased edge stays inside the pixmap.
    painter.drawEllipse(QRectF(1, 1, kCloseSize - 2, kCloseSize - 2));
    // Clear mode makes the lines erase the circle, so the pen's colour does not matter and the
    // cross shows what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    // With a 16-pixel icon the cross runs from about 5.3 to 10.7 on each axis.
    const qreal a = kCloseSize * 0.33, b = kCloseSize * 0.67;
    painter.drawLine(QPointF(a, a), QPointF(b, b));
    painter.drawLine(QPointF(a, b), QPointF(b, a));
    return QIcon(pixmap);
}

}  // namespace

QuickLookPreviewPaneltoolbar::QuickLookPreviewPaneltoolbar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, 0, kPadding, 0);

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    // Without focus, clicking it leaves the keyboard focus where it was.
    m_close->setFocusPolicy(Qt::NoFocus);
    // Colour read once from the palette at construction.
    m_close->setIcon(closeIcon(palette().color(QPalette::WindowText)));
    m_close->setIconSize(QSize(kCloseSize, kCloseSize));
    m_close->setAccessibleName(tr("Close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (actionClose)
            actionClose();
    });
    // Escape anywhere in the panel, the page included, does what the button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Through click(), so Escape and the button share one path.
    connect(escape, &QShortcut::activated, m_close, &QToolButton::click);
    row->addWidget(m_close);

    m_title = new QLabel(this);
    // The name is the user's data, never markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    row->addWidget(m_title);
    row->addStretch(1);

    m_open = new QLPreviewButton(kOpenButtonRadius, this);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (actionOpenInBrowser)
            actionOpenInBrowser();
    });
    row->addWidget(m_open);
    setBrowserName(QString());
}

void QuickLookPreviewPaneltoolbar::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString QuickLookPreviewPaneltoolbar::title() const
{
    return m_title->text();
}

void QuickLookPreviewPaneltoolbar::setBrowserName(const QString& browserName)
{
    m_open->setText(tr("Open with %1").arg(browserName));
    // Lets the layout resize the button for a longer name.
    m_open->updateGeometry();
}

QString QuickLookPreviewPaneltoolbar::openButtonText() const
{
    return m_open->text();
}

void QuickLookPreviewPaneltoolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves it where there is one; by hand where there is none.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragOffset = event->globalPosition().toPoint() - window()->pos();
}

void QuickLookPreviewPaneltoolbar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset)
        window()->move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void QuickLookPreviewPaneltoolbar::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
