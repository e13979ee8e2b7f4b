#pragma once
// Owner of the models of the window's page area (the folder page, the toolbar's width model,
// the error page, the loading flag) and of two pieces of layout state: whether the inspector
// shows (kept across launches under "detailPanelVisibleState") and the page area's width,
// which refolds the toolbar and closes the inspector below 500 points. One instance, owned by
// GeneralModel. Main thread only.

#include "platform/ObservableModel.h"

#include <memory>

class CollectionViewPageModel;
class ErrorPageModel;
class LoadingPageModel;
class ToolbarWindowWidthModel;

class PageContainerModel : public platform::ObservableModel {
    Q_OBJECT

public:
    // Below this width of the page area the inspector cannot show.
    static constexpr double minimumWidthForDetailPanel = 500;

    explicit PageContainerModel(QObject* parent = nullptr);
    ~PageContainerModel() override;

    // Made with the container and never replaced.
    CollectionViewPageModel* collectionViewPageModel() const { return m_collectionViewPageModel.get(); }
    ToolbarWindowWidthModel* toolbarWindowWidthModel() const { return m_toolbarWindowWidthModel.get(); }
    ErrorPageModel* errorPageModel() const { return m_errorPageModel.get(); }
    LoadingPageModel* loadingPageModel() const { return m_loadingPageModel.get(); }

    bool isDetailPanelVisible() const { return m_isDetailPanelVisible; }
    // Refused (stored false) while the area is narrower than 500 points; announces one turn
    // later and stores the value in the standard defaults.
    void setIsDetailPanelVisible(bool visible);

    double currentWindowWidth() const { return m_currentWindowWidth; }
    // Refolds the toolbar; below 500 points hides a visible inspector. Widening never
    // reopens it.
    void setCurrentWindowWidth(double width);

private:
    void detailPanelVisibleDidChange();

    std::unique_ptr<CollectionViewPageModel> m_collectionViewPageModel;
    std::unique_ptr<ToolbarWindowWidthModel> m_toolbarWindowWidthModel;
    std::unique_ptr<ErrorPageModel> m_errorPageModel;
    std::unique_ptr<LoadingPageModel> m_loadingPageModel;
    bool m_isDetailPanelVisible = false;
    double m_currentWindowWidth = 0;
};
