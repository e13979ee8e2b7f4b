/*
 * Builds the folder page: a folder area that stacks the list view, the icon view and the focus
 * ring above a status bar, with the loading page swapped in while a listing loads. Any change from
 * the toolbar model runs viewTypeDidChange, which picks the view in front. Any change from the
 * loading model runs loadingDidChange, which picks the page. Without a page model only the empty
 * folder area and the loading page exist.
 */
#include "app/browser/ui/CollectionViewPage.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"
#include "app/browser/ui/CollectionViewPageCollectionView.h"
#include "app/browser/ui/CollectionViewPageFocusRing.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CopyPasteModifier.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/shared/IconDocumentBuilder.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

CollectionViewPage::CollectionViewPage(ToolbarModel* toolbarModel, LoadingPageModel* loadingPageModel,
                                       CollectionViewPageModel* pageModel, QWidget* parent)
    : QWidget(parent), toolbarModel_(toolbarModel), loadingPageModel_(loadingPageModel)
{
    // The rows' icons of types the icon theme does not know come from the widget style.
    IconDocumentBuilder::setFileIconProvider([](bool isFolder) {
        return QFileIconProvider().icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    });

    // The folder and, below it, the status bar; the loading page replaces both.
    auto* folderPage = new QWidget(this);
    auto* column = new QVBoxLayout(folderPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    folderArea_ = new QWidget(folderPage);
    folderArea_->setBackgroundRole(QPalette::Base);
    folderArea_->setAutoFillBackground(true);
    // Stretch 1 gives the folder area all the height the status bar leaves.
    column->addWidget(folderArea_, 1);
    if (pageModel) {
        // Both views are made once and kept, following the page model while the other is in
        // front, so switching never lists again.
        listView_ = new CollectionViewPageListView(pageModel, folderArea_);
        collectionView_ = new CollectionViewPageCollectionView(pageModel, folderArea_);
        auto* area = new QStackedLayout(folderArea_);
        // StackAll keeps every child in play at once, so the current index does not decide which
        // view shows: viewTypeDidChange does, by showing, raising and hiding the views.
        area->setStackingMode(QStackedLayout::StackAll);
        area->addWidget(listView_);
        area->addWidget(collectionView_);
        focusRing_ = new CollectionViewPageFocusRing(pageModel, folderArea_);
        area->addWidget(focusRing_);
        focusRing_->setVisible(pageModel->isFocusRingVisible);
        // Puts the view the toolbar asks for in front now, before the toolbar model announces any
        // change.
        viewTypeDidChange();
        if (toolbarModel_)
            connect(toolbarModel_, &platform::ObservableModel::changed, this, &CollectionViewPage::viewTypeDidChange);
        bottomToolbar_ = new CollectionViewPageBottomToolbar(pageModel->statusBarModel(), folderPage);
        column->addWidget(bottomToolbar_);

        // The target is looked up on each use, so after a switch it is the inner grid or the
        // list's table, whichever is in front at that moment.
        new SimulateReturnKeyDownModifier(this, [this]() -> QWidget* {
            if (shownView() == collectionView_)
                return collectionView_->collectionView();
            return listView_->findChild<QTableView*>();
        });
        copyPasteModifier_ = new CopyPasteModifier(this, pageModel->copyPasteModel(),
                                                   pageModel->fileDetailPageModel()->quickactionsModel());
    }
    setMinimumWidth(kMinimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    loadingPage_ = new LoadingPage(this);

    pages_ = new QStackedLayout(this);
    // Added first, so index 0 is the folder page that loadingDidChange falls back to.
    pages_->addWidget(folderPage);
    pages_->addWidget(loadingPage_);

    if (loadingPageModel_)
        connect(loadingPageModel_, &platform::ObservableModel::changed, this, &CollectionViewPage::loadingDidChange);
    // Run once so the page matches the loading model from the start; without a loading model the
    // folder page stays current.
    loadingDidChange();
}

QWidget* CollectionViewPage::shownView() const
{
    if (!listView_ || !collectionView_)
        return nullptr;
    // Only view type 1 picks the list; any other value, or a missing toolbar model, shows the
    // icons.
    const bool list = toolbarModel_ && toolbarModel_->selectedViewType() == 1;
    return list ? static_cast<QWidget*>(listView_) : collectionView_;
}

void CollectionViewPage::viewTypeDidChange()
{
    QWidget* front = shownView();
    if (!front)
        return;
    // The view behind stays subscribed to the page model but takes no focus or pointer.
    QWidget* behind = front == listView_ ? static_cast<QWidget*>(collectionView_) : listView_;
    // The toolbar's changed signal fires for any change, so nothing moves when the front view is
    // already visible and the other hidden; focus is left where it is.
    if (!front->isVisibleTo(folderArea_) || behind->isVisibleTo(folderArea_)) {
        // Read before anything is hidden, while focus can still be inside the view that is about
        // to go.
        const bool hadFocus = behind->isAncestorOf(QApplication::focusWidget());
        front->show();
        front->raise();
        // Handed to the view in front before the other hides, not to the next in the chain.
        if (hadFocus) {
            QWidget* view = front == collectionView_ ? static_cast<QWidget*>(collectionView_->collectionView())
                                                     : listView_->findChild<QTableView*>();
            view->setFocus(Qt::OtherFocusReason);
        }
        behind->hide();
    }
    // Raising the front view lifts it above the ring, so a visible ring is raised again to stay on
    // top.
    if (focusRing_ && focusRing_->isVisible())
        focusRing_->raise();
}

bool CollectionViewPage::isShowingLoadingPage() const
{
    return pages_->currentWidget() == loadingPage_;
}

void CollectionViewPage::loadingDidChange()
{
    const bool loading = loadingPageModel_ && loadingPageModel_->isLoading;
    // Index 0 is the folder page; a missing loading model counts as not loading.
    pages_->setCurrentIndex(loading ? pages_->indexOf(loadingPage_) : 0);
}
