#include "app/chrome/ui/ContentView.h"

#include "app/browser/PageContainerModel.h"
#include "app/chrome/ui/PageContainer.h"
#include "app/chrome/ui/SideBar.h"
#include "app/chrome/ui/WelcomeViewModifier.h"
#include "app/core/GeneralModel.h"

#include <QResizeEvent>
#include <QSplitter>

#include <algorithm>

ContentView::ContentView()
{
    GeneralModel& general = GeneralModel::shared();
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    sideBar_ = new SideBar(general.userModel(), splitter_);
    pageContainer_ = new PageContainer(general.userModel(), general.pageContainerModel(), splitter_);
    splitter_->addWidget(sideBar_);
    splitter_->addWidget(pageContainer_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({initialSidebarWidth, 1});
    setMinimumSize(splitter_->minimumSizeHint());
    welcomeViewModifier_ = new WelcomeViewModifier(this);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Laid out by hand: the page area's minimum follows the window's width, and through a
    // layout it would become the window's own minimum and keep the window from shrinking.
    pageContainer_->setMinimumWidth(std::max(0, event->size().width() - sidebarAllowance));
    splitter_->setGeometry(rect());
}

bool ContentView::isSidebarCollapsed() const
{
    return sideBar_->isHidden();
}

void ContentView::toggleSidebar()
{
    // A hidden splitter child gives its width to the page and gets it back when shown.
    sideBar_->setVisible(sideBar_->isHidden());
}
