/*
 * A flat, full-width footer button whose click opens the main application's URL through
 * ContentView::openURL. It paints only its title: left-aligned, pushed down by kTop and in by
 * kLeading, and at half alpha while held down.
 */
#include "menubar/ui/MiniTovraGotoTovra.h"

#include "menubar/MenuBarStrings.h"
#include "menubar/ui/ContentView.h"

#include <QPainter>

namespace menubar {

namespace {
// Both insets are added in sizeHint and taken off the text rect in paintEvent, so the two must
// change together.
constexpr int kTop = 6;
constexpr int kLeading = 2;
}  // namespace

MiniTovraGotoTovra::MiniTovraGotoTovra(QWidget* parent)
    : QPushButton(QString::fromUtf8(MenuBarStrings::kOpenDriveTovra), parent)
{
    setFlat(true);
    // Expands across the row; its height stays the font height plus kTop.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text());
    connect(this, &QPushButton::clicked, this,
            [] { ContentView::openURL(QUrl(QString::fromLatin1(MenuBarStrings::kOpenMainApplicationUrl))); });
}

QSize MiniTovraGotoTovra::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + kLeading, fontMetrics().height() + kTop);
}

void MiniTovraGotoTovra::paintEvent(QPaintEvent*)
{
    // A plain button: its text, no bezel; the press dims it.
    QPainter painter(this);
    QColor colour = palette().color(QPalette::WindowText);
    // Half alpha while the button is held down.
    if (isDown())
        colour.setAlphaF(0.5);
    painter.setPen(colour);
    // The title is centred vertically in the area below kTop, so it sits kTop/2 lower than the
    // button's centre.
    painter.drawText(rect().adjusted(kLeading, kTop, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

}  // namespace menubar
