/*
 * Builds the Updating placeholder in a fixed-height box. Stretches above and below centre a small
 * busy bar over a label set smaller than the default. The box takes the label's text as its
 * accessible name.
 */
#include "menubar/ui/MiniTovraSelectedUpdatingView.h"

#include "menubar/MenuBarStrings.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace menubar {

MiniTovraSelectedUpdatingView::MiniTovraSelectedUpdatingView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(placeholderHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addStretch();
    auto* busy = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(90, 8);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QString::fromUtf8(MenuBarStrings::kUpdating), this);
    label->setObjectName("updatingLabel");
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // The label's 18 points, shown at 0.7 of that size.
    font.setPixelSize(13);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch();
    setAccessibleName(label->text());
}

}  // namespace menubar
