/*
 * Draws the transfer indicator as a button: a painted symbol on top and a child progress bar
 * below. A click calls the model's cancel. The hover state picks the symbol and is reset on every
 * show. showValue runs on each model change and refreshes the bar, the tooltip and the accessible
 * description.
 */
#include "app/core/ui/DownloadProgessView.h"

#include "app/core/DownloadProgessViewModel.h"
#include "app/shared/ChromeArtwork.h"

#include <QPainter>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

DownloadProgessView::DownloadProgessView(DownloadProgessViewModel* model, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_bar(new QProgressBar(this))
{
    setAccessibleName(tr("Cancel transfers"));
    setToolTip(tr("Cancel transfers"));
    setFocusPolicy(Qt::NoFocus);
    // Fixed at the size hint, which is 30 wide and 22 + 12 = 34 high.
    setFixedSize(sizeHint());

    m_bar->setAccessibleName(tr("Transfer progress"));
    m_bar->setRange(0, kBarMaximum);
    m_bar->setTextVisible(false);
    // Clicks on the bar belong to the button.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centred in its slot below the symbol, then raised towards it.
    m_bar->setGeometry(0, kSymbolHeight + (kBarSlotHeight - kBarHeight) / 2 - kBarRaise, kWidth, kBarHeight);

    connect(m_model, &DownloadProgessViewModel::changed, this, &DownloadProgessView::showValue);
    connect(this, &QAbstractButton::clicked, m_model, &DownloadProgessViewModel::cancel);
    showValue();
}

QString DownloadProgessView::symbolName() const
{
    return QString::fromLatin1(m_isHover ? ChromeArtwork::kXmark : ChromeArtwork::kCloud);
}

QSize DownloadProgessView::sizeHint() const
{
    return {kWidth, kSymbolHeight + kBarSlotHeight};
}

void DownloadProgessView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = palette().color(QPalette::ButtonText);
    // While pressed, the symbol is drawn in the button text colour at 60% opacity.
    if (isDown())
        tint.setAlphaF(0.6);
    const QSize symbol(kSymbolHeight, kSymbolHeight);
    const QPixmap picture = ChromeArtwork::pixmap(symbolName(), symbol, devicePixelRatioF(), tint);
    // The 22-pixel symbol is centred horizontally at x = (30 - 22) / 2 = 4.
    painter.drawPixmap(QPoint((kWidth - symbol.width()) / 2, 0), picture);
}

void DownloadProgessView::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void DownloadProgessView::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void DownloadProgessView::showEvent(QShowEvent* event)
{
    // Each appearance starts as a cloud.
    setHover(false);
    QAbstractButton::showEvent(event);
}

void DownloadProgessView::setHover(bool hover)
{
    // It repaints only when the hover state actually changes.
    if (m_isHover == hover)
        return;
    m_isHover = hover;
    update();
}

void DownloadProgessView::showValue()
{
    // Said where the indicator is read, its tip and its description; the bar greys while it waits.
    const bool waiting = m_model->isWaiting();
    const QString said = waiting ? tr("Waiting for Google Drive") : QString();
    setToolTip(waiting ? said : tr("Cancel transfers"));
    setAccessibleDescription(said);
    m_bar->setEnabled(!waiting);
    // The model's progress is clamped to 0 to 1, then scaled and rounded. For example, 0.4567
    // becomes 456.7, which rounds to 457 of 1000.
    m_bar->setValue(int(std::lround(std::clamp(m_model->progressvalue(), 0.0, 1.0) * kBarMaximum)));
}
