/*
 * Builds the whole list once, in the constructor, from the entry's data. It sets the
 * appearance-adjusted frame and the painted background, then adds a no-user label, a no-files
 * label or one row per item.
 */
#include "widget/GDocsTovraMediumLargeView.h"

#include "widget/AppearanceModifier.h"
#include "widget/ClassicBackgroundLightDark.h"
#include "widget/GDocsTovraMediumItemView.h"
#include "widget/GDocsTovraNoFile.h"
#include "widget/GDocsTovraNoUser.h"

#include <QVBoxLayout>

namespace {

constexpr int kPadding = 8;
constexpr int kRowSpacing = 4;

}  // namespace

GDocsTovraMediumLargeView::GDocsTovraMediumLargeView(SimpleEntry entry_, int maxItem_, int cellHeight_,
                                                     QWidget* parent)
    : QWidget(parent), entry(std::move(entry_)), maxItem(maxItem_), cellHeight(cellHeight_)
{
    // Outermost, so the chosen scheme reaches the background and the rows.
    AppearanceModifier(entry).apply(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new ClassicBackgroundLightDark(this);
    outer->addWidget(background);

    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kRowSpacing);
    // Absent data is checked before emptiness, so a missing account shows the no-user text even
    // though neither case has rows.
    if (!entry.data) {
        layout->addWidget(new GDocsTovraNoUser(background));
        return;
    }
    if (entry.data->isEmpty()) {
        layout->addWidget(new GDocsTovraNoFile(background));
        return;
    }
    // Caps the rows at maxItem. For example, five files in the medium view (maxItem 3) give three
    // rows and no trailing stretch, so those rows share the height.
    const int shown = int(std::min<qsizetype>(entry.data->size(), maxItem));
    for (int index = 0; index < shown; ++index)
        layout->addWidget(new GDocsTovraMediumItemView(entry.data->at(index), cellHeight, background));
    if (shown < maxItem)
        layout->addStretch(1);
}
