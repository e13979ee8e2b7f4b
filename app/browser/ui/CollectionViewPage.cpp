#include "app/browser/ui/CollectionViewPage.h"

#include "app/browser/LoadingPageModel.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/ToolbarModel.h"

#include <QStackedLayout>

CollectionViewPage::CollectionViewPage(ToolbarModel* toolbarModel, LoadingPageModel* loadingPageModel, QWidget* parent)
    : QWidget(parent), toolbarModel_(toolbarModel), loadingPageModel_(loadingPageModel)
{
    folderArea_ = new QWidget(this);
    folderArea_->setBackgroundRole(QPalette::Base);
    folderArea_->setAutoFillBackground(true);
    loadingPage_ = new LoadingPage(this);

    pages_ = new QStackedLayout(this);
    pages_->addWidget(folderArea_);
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
    pages_->setCurrentWidget(loading ? static_cast<QWidget*>(loadingPage_) : folderArea_);
}
