#pragma once
// The page of the selected account: the folder page with the error banners over it and,
// at the right edge, the inspector's 350-point strip behind a divider, shown while the
// page area's detail panel is visible. The strip stays in the window while hidden, so the
// inspector keeps its state; while offline a wall over it blocks it.

#include "app/browser/PageContainerModel.h"

#include <QPointer>
#include <QWidget>

class ChromeDivider;
class CollectionViewPage;
class ErrorViewPage;
class ErrorViewPageDetail;
class FileDetailPage;

class PageContainerContent : public QWidget {
    Q_OBJECT

public:
    static constexpr int inspectorWidth = 350;

    explicit PageContainerContent(PageContainerModel* pageContainerModel, QWidget* parent = nullptr);

    CollectionViewPage* collectionViewPage() const { return collectionViewPage_; }
    ErrorViewPage* errorViewPage() const { return errorViewPage_; }
    ChromeDivider* divider() const { return divider_; }
    // The inspector's strip and the place the inspector itself goes in.
    QWidget* inspectorStrip() const { return inspectorStrip_; }
    QWidget* inspectorPlace() const { return inspectorPlace_; }
    ErrorViewPageDetail* errorViewPageDetail() const { return errorViewPageDetail_; }
    FileDetailPage* fileDetailPage() const { return fileDetailPage_; }

private:
    void detailPanelDidChange();

    QPointer<PageContainerModel> pageContainerModel_;
    CollectionViewPage* collectionViewPage_;
    ErrorViewPage* errorViewPage_;
    ChromeDivider* divider_;
    QWidget* inspectorStrip_;
    QWidget* inspectorPlace_;
    FileDetailPage* fileDetailPage_;
    ErrorViewPageDetail* errorViewPageDetail_;
};
