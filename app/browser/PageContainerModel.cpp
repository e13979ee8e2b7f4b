/*
 * Builds the page area's four models and keeps the inspector flag in line with the page area's
 * width. A width change goes through setCurrentWindowWidth, which refolds the toolbar and turns
 * off a visible inspector below the minimum width. detailPanelVisibleDidChange then announces the
 * change one turn later and stores the flag.
 */
#include "app/browser/PageContainerModel.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ErrorPageModel.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

PageContainerModel::PageContainerModel(QObject* parent)
    : platform::ObservableModel(parent),
      m_collectionViewPageModel(std::make_unique<CollectionViewPageModel>()),
      m_toolbarWindowWidthModel(std::make_unique<ToolbarWindowWidthModel>()),
      m_errorPageModel(std::make_unique<ErrorPageModel>()),
      m_loadingPageModel(std::make_unique<LoadingPageModel>())
{
    // Taken over without the change reaction, so a stored true survives the width of 0
    // that the page area has until its first layout.
    m_isDetailPanelVisible =
        platform::UserDefaults::standard().boolValue(QString::fromLatin1(AppStrings::kDetailPanelVisibleStateKey));
}

PageContainerModel::~PageContainerModel() = default;

void PageContainerModel::setIsDetailPanelVisible(bool visible)
{
    m_isDetailPanelVisible = visible;
    detailPanelVisibleDidChange();
}

void PageContainerModel::detailPanelVisibleDidChange()
{
    // A narrow area forces the flag off. The nested call finds it false, so it goes one level deep
    // only; for example, a width of 320 with the flag true stores false.
    if (m_currentWindowWidth < minimumWidthForDetailPanel && m_isDetailPanelVisible) {
        m_isDetailPanelVisible = false;
        detailPanelVisibleDidChange();
    }
    notifyChangedLater();
    platform::UserDefaults::standard().setBool(QString::fromLatin1(AppStrings::kDetailPanelVisibleStateKey),
                                               m_isDetailPanelVisible);
}

void PageContainerModel::setCurrentWindowWidth(double width)
{
    // Set before the check below, so that detailPanelVisibleDidChange compares against the new
    // width and not the old one.
    m_currentWindowWidth = width;
    m_toolbarWindowWidthModel->currentWindowWidth = width;
    m_toolbarWindowWidthModel->updateButtonVisibility();
    if (width < minimumWidthForDetailPanel && m_isDetailPanelVisible) setIsDetailPanelVisible(false);
}
