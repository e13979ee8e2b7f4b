/*
 * Holds two pieces. ElidedTextLabel keeps its full text apart from what it shows, elides again to
 * its current width on each set and resize, sizes its hint from the full text and has no width
 * minimum. FileDetailPageInfoBlock lays out a faded title and a bold, right-aligned value in a
 * row, with a divider below. The title keeps its full width and the value takes what is left.
 */
#include "app/chrome/ui/FileDetailPageInfoBlock.h"

#include "app/chrome/ui/ChromeDivider.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

ElidedTextLabel::ElidedTextLabel(QWidget* parent) : QLabel(parent)
{
    // Drive's names and people are text, never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The Ignored horizontal policy lets layouts shrink the label below its text, which elide then
    // fills with an ellipsis.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedTextLabel::setFullText(const QString& text)
{
    fullText_ = text;
    setToolTip(QString());
    elide();
}

QSize ElidedTextLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // A little room: elision measures the text more tightly than rounding leaves.
    return QSize(fontMetrics().horizontalAdvance(fullText_) + margins.left() + margins.right() + 2 * margin() + 4,
                 QLabel::sizeHint().height());
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    // A zero minimum width lets the label be squeezed down to nothing.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedTextLabel::elide()
{
    // Line breaks in a name would make a second line.
    QString line = fullText_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The width is clamped at zero. fullText_ keeps the original text, so a label that widens
    // again shows more of it.
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width())));
}

FileDetailPageInfoBlock::FileDetailPageInfoBlock(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent), title_(new ElidedTextLabel), value_(new ElidedTextLabel)
{
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    title_->setFont(titleFont);
    title_->setFullText(title);
    auto* faded = new QGraphicsOpacityEffect(title_);
    faded->setOpacity(0.6);
    title_->setGraphicsEffect(faded);
    // The title keeps its width; a long value gives way.
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The minimum width is pinned to the full title's hint, so the title never elides.
    title_->setMinimumWidth(title_->sizeHint().width());

    QFont valueFont = titleFont;
    valueFont.setBold(true);
    value_->setFont(valueFont);
    value_->setFullText(value);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The accessible name carries the whole value even when the label shows it elided.
    value_->setAccessibleName(value);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title_);
    row->addSpacing(16);
    // Stretch 1 gives the value all the leftover width, 16 points after the title.
    row->addWidget(value_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addSpacing(4);
    // The divider has 4 points of space above and below it.
    layout->addWidget(new ChromeDivider(Qt::Horizontal, 1.0, this));
    layout->addSpacing(4);
}
