#include "app/browser/ui/CollectionViewPage.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"
#include "app/browser/ui/CollectionViewPageFocusRing.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CopyPasteModifier.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/shared/IconDocumentBuilder.h"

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
    column->addWidget(folderArea_, 1);
    if (pageModel) {
        // Every view is made once and kept, following the page model while another is shown,
        // so switching never lists again. Until the icon view exists the list shows for
        // either view type.
        listView_ = new CollectionViewPageListView(pageModel, folderArea_);
        auto* area = new QStackedLayout(folderArea_);
        area->setStackingMode(QStackedLayout::StackAll);
        area->addWidget(listView_);
        focusRing_ = new CollectionViewPageFocusRing(pageModel, folderArea_);
        area->addWidget(focusRing_);
        area->setCurrentWidget(listView_);
        focusRing_->setVisible(pageModel->isFocusRingVisible);
        focusRing_->raise();
        bottomToolbar_ = new CollectionViewPageBottomToolbar(pageModel->statusBarModel(), folderPage);
        column->addWidget(bottomToolbar_);

        new SimulateReturnKeyDownModifier(this, [this]() -> QWidget* { return listView_->findChild<QTableView*>(); });
        copyPasteModifier_ = new CopyPasteModifier(this, pageModel->copyPasteModel(),
                                                   pageModel->fileDetailPageModel()->quickactionsModel());
    }
    setMinimumWidth(kMinimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    loadingPage_ = new LoadingPage(this);

    pages_ = new QStackedLayout(this);
    pages_->addWidget(folderPage);
    pages_->addWidget(loadingPage_);

    if (loadingPageModel_)
        connect(loadingPageModel_, &platform::ObservableModel::changed, this, &CollectionViewPage::loadingDidChange);
    loadingDidChange();
}

bool CollectionViewPage::isShowingLoadingPage() const
{
    return pages_->currentWidget() == loadingPage_;
}

void CollectionViewPage::loadingDidChange()
{
    const bool loading = loadingPageModel_ && loadingPageModel_->isLoading;
    pages_->setCurrentIndex(loading ? pages_->indexOf(loadingPage_) : 0);
}
