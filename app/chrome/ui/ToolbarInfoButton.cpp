/*
 * Makes the inspector toggle button and the static toggle that the overflow menu also calls. Both
 * paths flip the page container model's detail-panel flag.
 */
#include "app/chrome/ui/ToolbarInfoButton.h"

#include "app/browser/PageContainerModel.h"
#include "app/shared/ChromeArtwork.h"

ToolbarInfoButton::ToolbarInfoButton(PageContainerModel* pageContainerModel, QWidget* parent) : QToolButton(parent)
{
    setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kInfoCircle), palette().color(QPalette::ButtonText)));
    setText(tr("Toggle Info"));
    setAccessibleName(tr("Toggle Info"));
    setToolTip(tr("Toggle Info Panel"));
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [pageContainerModel] { toggle(pageContainerModel); });
}

void ToolbarInfoButton::toggle(PageContainerModel* pageContainerModel)
{
    // The current flag is read and its negation written, so each call flips it once. The model
    // decides whether the panel then shows.
    pageContainerModel->setIsDetailPanelVisible(!pageContainerModel->isDetailPanelVisible());
}
