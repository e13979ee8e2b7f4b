/*
 * Builds a recorder field from its model, a full-size key view that takes the focus and the keys,
 * and a clear button on top. The model's changed signal is the one path back to the widget.
 * showModel then syncs the button and the accessible name and schedules a repaint. paintEvent
 * draws the rounded field, a border that widens while the key view is focused, and the model's
 * text.
 */
#include "settings/ui/KQShortcutRecorder.h"

#include "settings/ShortcutRecorderViewModel.h"
#include "settings/ui/ClearButton.h"
#include "settings/ui/KeyView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kCornerRadius = 5;
constexpr int kDimmedSize = 11;
constexpr int kSize = 13;

}  // namespace

KQShortcutRecorder::KQShortcutRecorder(const QString& identifier, QWidget* parent)
    : QWidget(parent),
      model_(new ShortcutRecorderViewModel(identifier, this)),
      keyView_(new KeyView(model_, this)),
      clearButton_(new ClearButton(this))
{
    setFixedSize(kWidth, kHeight);
    keyView_->setGeometry(rect());
    connect(clearButton_, &ClearButton::clicked, model_, &ShortcutRecorderViewModel::clear);
    connect(model_, &ShortcutRecorderViewModel::changed, this, &KQShortcutRecorder::showModel);
    showModel();
}

void KQShortcutRecorder::showModel()
{
    clearButton_->setVisible(model_->isClearButtonVisible());
    // Raised after every change so the full-size key view never covers it.
    clearButton_->raise();
    keyView_->setAccessibleName(model_->displayedText());
    update();
}

void KQShortcutRecorder::resizeEvent(QResizeEvent*)
{
    keyView_->setGeometry(rect());
    const QSize button = clearButton_->sizeHint();
    // The button hugs the right edge and is centred vertically: in the 24-pixel field its 22-pixel
    // hint sits at y = 1.
    clearButton_->setGeometry(width() - button.width(), (height() - button.height()) / 2, button.width(),
                              button.height());
}

void KQShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(field, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));

    QColor border;
    qreal lineWidth = 1;
    if (model_->isFirsResponder()) {
        border = palette().color(QPalette::Highlight);
        border.setAlphaF(0.7f);
        lineWidth = 3;
    } else {
        border = QColor(Qt::gray);
        border.setAlphaF(0.8f);
    }
    // The wide border stays inside the field, as a stroke clipped to it would.
    painter.save();
    painter.setClipPath(shape);
    // The 3-pixel focus border is stroked 6 wide and clipped to the shape, which leaves 3 pixels
    // inside; the 1-pixel border is stroked as is.
    painter.setPen(QPen(border, lineWidth == 1 ? 1 : lineWidth * 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(shape);
    painter.restore();

    QFont font = this->font();
    const bool dimmed = model_->isTextDisplayedDimmed();
    // The sizes are of a 72-dpi point: pixels here.
    font.setPixelSize(dimmed ? kDimmedSize : kSize);
    painter.setFont(font);
    painter.setOpacity(dimmed ? 0.5 : 1.0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, model_->displayedText());
}
