#pragma once
// The page area of the window: a faint line along its top edge, then the selected
// account's page, or the no-account page with the error banners over it while no account
// is selected. It writes its width into the page container model on every resize, which
// refolds the toolbar and closes the inspector when the area gets too narrow.

#include "app/browser/PageContainerModel.h"
#include "app/shared/UserModel.h"

#include <QPointer>
#include <QWidget>

class ChromeDivider;
class ErrorViewPage;
class NoUserSelectedPage;
class PageContainerContent;
class QStackedLayout;

class PageContainer : public QWidget {
    Q_OBJECT

public:
    static constexpr double topDividerOpacity = 0.3;

    PageContainer(UserModel* model, PageContainerModel* pageContainerModel, QWidget* parent = nullptr);

    NoUserSelectedPage* noUserSelectedPage() const { return noUserSelectedPage_; }
    ErrorViewPage* noUserErrorViewPage() const { return noUserErrorViewPage_; }
    PageContainerContent* pageContainerContent() const { return pageContainerContent_; }
    bool isShowingAccountPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectionDidChange();

    QPointer<UserModel> model_;
    QPointer<PageContainerModel> pageContainerModel_;
    ChromeDivider* topDivider_;
    QStackedLayout* pages_;
    QWidget* noUserLayer_;
    NoUserSelectedPage* noUserSelectedPage_;
    ErrorViewPage* noUserErrorViewPage_;
    PageContainerContent* pageContainerContent_;
};
