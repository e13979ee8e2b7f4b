#pragma once
// The page of the current folder inside the page area: the folder above the status bar.
// While the folder's listing is on the way it shows the loading page instead of both.

#include <QPointer>
#include <QWidget>

#include "app/browser/LoadingPageModel.h"
#include "app/chrome/ToolbarModel.h"

class CollectionViewPageBottomToolbar;
class CollectionViewPageFocusRing;
class CopyPasteModifier;
class CollectionViewPageCollectionView;
class CollectionViewPageListView;
class CollectionViewPageModel;
class LoadingPage;
class QStackedLayout;

class CollectionViewPage : public QWidget {
    Q_OBJECT

public:
    CollectionViewPage(ToolbarModel* toolbarModel, LoadingPageModel* loadingPageModel,
                       CollectionViewPageModel* pageModel = nullptr, QWidget* parent = nullptr);

    ToolbarModel* toolbarModel() const { return toolbarModel_; }
    LoadingPage* loadingPage() const { return loadingPage_; }
    // Where the folder's icons or list show.
    QWidget* folderArea() const { return folderArea_; }
    // Null without a page model.
    CollectionViewPageBottomToolbar* bottomToolbar() const { return bottomToolbar_; }
    // The folder as a list, in the folder area; null without a page model.
    CollectionViewPageListView* listView() const { return listView_; }
    // The folder as icons, in the folder area; null without a page model.
    CollectionViewPageCollectionView* collectionView() const { return collectionView_; }
    // The view in front: the list when the toolbar's view type is 1, else the icons. Null
    // without a page model.
    QWidget* shownView() const;
    bool isShowingLoadingPage() const;
    // Null without a page model.
    CollectionViewPageFocusRing* focusRing() const { return focusRing_; }
    CopyPasteModifier* copyPasteModifier() const { return copyPasteModifier_; }

    static constexpr int kMinimumWidth = 350;

private:
    void loadingDidChange();
    void viewTypeDidChange();

    QPointer<ToolbarModel> toolbarModel_;
    QPointer<LoadingPageModel> loadingPageModel_;
    QStackedLayout* pages_;
    QWidget* folderArea_;
    CollectionViewPageBottomToolbar* bottomToolbar_ = nullptr;
    CollectionViewPageListView* listView_ = nullptr;
    CollectionViewPageCollectionView* collectionView_ = nullptr;
    CollectionViewPageFocusRing* focusRing_ = nullptr;
    CopyPasteModifier* copyPasteModifier_ = nullptr;
    LoadingPage* loadingPage_;
};
