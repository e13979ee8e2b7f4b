/*
 * Builds the No Items placeholder: a centred label in a fixed-height box, which also takes the
 * label's text as its accessible name.
 */
#include "menubar/ui/MiniTovraSelectedNoDataView.h"

#include "menubar/MenuBarStrings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace menubar {

MiniTovraSelectedNoDataView::MiniTovraSelectedNoDataView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(placeholderHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromUtf8(MenuBarStrings::kNoItems), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setAccessibleName(label->text());
}

}  // namespace menubar
