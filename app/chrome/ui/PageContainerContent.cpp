/*
 * Builds the selected account's page as a horizontal row: the folder layer, a vertical divider and
 * a fixed-width inspector strip. The folder layer is the collection view page under its error
 * page, and the strip is the file detail page under its detail error view. overlay stacks each
 * pair in StackAll mode with the later widget on top. Right clicks in the list and icon views fill
 * their menus from the file detail model's quick actions. detailPanelDidChange runs at
 * construction and on each model change to show or hide the strip.
 */
#include "app/chrome/ui/PageContainerContent.h"

#include "app/browser/PageContainerModel.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageCollectionView.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorCVS.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/ChromeDivider.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/ErrorViewPageDetail.h"
#include "app/chrome/ui/FileDetailPage.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/core/GeneralModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>

namespace {

// Layers filling one place, the last one on top.
QWidget* overlay(std::initializer_list<QWidget*> layers, QWidget* parent)
{
    // place owns the layout, and addWidget reparents every layer to place; the caller's parent
    // owns place.
    auto* place = new QWidget(parent);
    auto* stack = new QStackedLayout(place);
    stack->setStackingMode(QStackedLayout::StackAll);
    for (QWidget* layer : layers)
        stack->addWidget(layer);
    // In this mode the current widget is the one raised.
    stack->setCurrentIndex(stack->count() - 1);
    return place;
}

}  // namespace

PageContainerContent::PageContainerContent(PageContainerModel* pageContainerModel, QWidget* parent)
    : QWidget(parent), pageContainerModel_(pageContainerModel)
{
    // Each model lookup below checks pageContainerModel_ first, so a null page container model
    // gives widgets built with null models.
    ErrorPageModel* errors = pageContainerModel_ ? pageContainerModel_->errorPageModel() : nullptr;
    collectionViewPage_ = new CollectionViewPage(
        GeneralModel::shared().toolbarModel(), pageContainerModel_ ? pageContainerModel_->loadingPageModel() : nullptr,
        pageContainerModel_ ? pageContainerModel_->collectionViewPageModel() : nullptr);
    // Built without a parent; overlay's layout takes it in.
    errorViewPage_ = new ErrorViewPage(errors, nullptr, true);
    if (pageContainerModel_ && collectionViewPage_->listView()) {
        // A right click in either view opens the quick actions of what it selected.
        QPointer<CollectionViewPageModel> page = pageContainerModel_->collectionViewPageModel();
        // The identifier is passed on as is; the Trash row's identifier gets only "Empty Trash".
        const auto fill = [page](QMenu& menu, const std::optional<QString>& identifier) {
            if (page)
                QuickActionsModelMenus::fillContextMenu(page->fileDetailPageModel()->quickactionsModel(), &menu,
                                                        identifier);
        };
        collectionViewPage_->listView()->coordinator()->setContextMenuHook(fill);
        // The icon view may be absent; hooks are installed only when the list view exists.
        if (CollectionViewPageCollectionView* icons = collectionViewPage_->collectionView())
            icons->coordinator()->setContextMenuHook(fill);
    }
    QWidget* folderLayer = overlay({collectionViewPage_, errorViewPage_}, this);
    // The folder page yields whatever width the inspector's strip needs.
    folderLayer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    divider_ = new ChromeDivider(Qt::Vertical, 0, this);

    // No parent yet; overlay reparents it into the strip.
    inspectorPlace_ = new QWidget;
    inspectorPlace_->setBackgroundRole(QPalette::Base);
    inspectorPlace_->setAutoFillBackground(true);
    auto* placeLayout = new QVBoxLayout(inspectorPlace_);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    fileDetailPage_ = new FileDetailPage(
        pageContainerModel_ ? pageContainerModel_->collectionViewPageModel()->fileDetailPageModel() : nullptr);
    placeLayout->addWidget(fileDetailPage_);
    errorViewPageDetail_ = new ErrorViewPageDetail(errors);
    inspectorStrip_ = overlay({inspectorPlace_, errorViewPageDetail_}, this);
    // Fixed at 350 points whatever the window's width.
    inspectorStrip_->setFixedWidth(inspectorWidth);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(folderLayer, 1);
    layout->addWidget(divider_);
    layout->addWidget(inspectorStrip_);

    if (pageContainerModel_)
        connect(pageContainerModel_, &platform::ObservableModel::changed, this,
                &PageContainerContent::detailPanelDidChange);
    detailPanelDidChange();
}

void PageContainerContent::detailPanelDidChange()
{
    // A null or destroyed model counts as a hidden panel.
    const bool visible = pageContainerModel_ && pageContainerModel_->isDetailPanelVisible();
    // The divider keeps its place either way; only the strip comes and goes.
    divider_->setOpacity(visible ? 1.0 : 0.0);
    // While hidden, the strip's width goes to the folder layer, which has stretch factor 1.
    inspectorStrip_->setVisible(visible);
}
