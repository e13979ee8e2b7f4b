/*
 * Puts the page area's two pages in one QStackedLayout and shows the account page only while the
 * account model has a selected user, rechecking on each model change. The no-account side is its
 * own stack in StackAll mode, so the error banners lie over the no-account page. A divider and the
 * sign-in waiting view sit above the pages in a vertical layout. Each resize passes the new width
 * to the page container model.
 */
#include "app/chrome/ui/PageContainer.h"

#include "app/browser/PageContainerModel.h"
#include "app/chrome/ui/ChromeDivider.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/NoUserSelectedPage.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/shared/UserModel.h"
#include "driveaccess/ui/KQSignInWaitingView.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

PageContainer::PageContainer(UserModel* model, PageContainerModel* pageContainerModel, QWidget* parent)
    : QWidget(parent), model_(model), pageContainerModel_(pageContainerModel)
{
    topDivider_ = new ChromeDivider(Qt::Horizontal, topDividerOpacity, this);

    noUserLayer_ = new QWidget(this);
    noUserSelectedPage_ = new NoUserSelectedPage(model, noUserLayer_);
    // Without a page container model, the error page gets a null model.
    noUserErrorViewPage_ =
        new ErrorViewPage(pageContainerModel_ ? pageContainerModel_->errorPageModel() : nullptr, noUserLayer_);
    auto* noUserStack = new QStackedLayout(noUserLayer_);
    noUserStack->setStackingMode(QStackedLayout::StackAll);
    noUserStack->addWidget(noUserSelectedPage_);
    noUserStack->addWidget(noUserErrorViewPage_);
    // In this mode the current widget is the one raised: the banners lie over the page.
    noUserStack->setCurrentWidget(noUserErrorViewPage_);

    pageContainerContent_ = new PageContainerContent(pageContainerModel_, this);

    auto* pagesHolder = new QWidget(this);
    pages_ = new QStackedLayout(pagesHolder);
    pages_->addWidget(noUserLayer_);
    pages_->addWidget(pageContainerContent_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topDivider_);
    // Over both pages: a sign-in may start from the no-account page or from "Add account".
    layout->addWidget(new KQSignInWaitingView(this));
    // Stretch factor 1 gives the pages all the height the divider and waiting view leave over.
    layout->addWidget(pagesHolder, 1);

    // Without a model there is no connection, but the call below still runs once and leaves the
    // no-account page shown.
    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &PageContainer::selectionDidChange);
    // Sets the starting page; until then the stack shows its first widget, noUserLayer_.
    selectionDidChange();
}

bool PageContainer::isShowingAccountPage() const
{
    return pages_->currentWidget() == pageContainerContent_;
}

void PageContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Skipped when the page container model is null or has been destroyed.
    if (pageContainerModel_)
        pageContainerModel_->setCurrentWindowWidth(event->size().width());
}

void PageContainer::selectionDidChange()
{
    // On the selection alone: accounts without a selected one still get the no-account page.
    const bool selected = model_ && model_->selectedUser().has_value();
    // The cast gives both branches of the conditional the same type.
    pages_->setCurrentWidget(selected ? static_cast<QWidget*>(pageContainerContent_) : noUserLayer_);
}
