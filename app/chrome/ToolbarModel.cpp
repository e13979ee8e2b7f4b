#include "app/chrome/ToolbarModel.h"

#include "app/shared/AppStrings.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QUuid>

namespace {

QList<ViewOption> makeViewOptions()
{
    auto fresh = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    return {ViewOption{fresh(), QStringLiteral("square.grid.2x2"), QStringLiteral("Icon")},
            ViewOption{fresh(), QStringLiteral("list.bullet"), QStringLiteral("List")}};
}

}  // namespace

ToolbarModel::ToolbarModel(QObject* parent) : platform::ObservableModel(parent), viewType(makeViewOptions())
{
    showToolbarItems();  // no effect: the items start shown
    isSortingButtonDisabled = false;
    isMoreButtonDisabled = false;
    isSearchFieldDisabled = false;
    notifyChanged();

    // Taken over without the store reaction: creation neither posts nor writes. The views
    // index viewType with it, so a stored value outside the two options falls back to icons.
    const qint64 stored = platform::UserDefaults::standard().integer(QString::fromLatin1(AppStrings::kViewTypeKey));
    m_selectedViewType = (stored >= 0 && stored < viewType.size()) ? int(stored) : 0;
}

void ToolbarModel::setSelectedViewType(int value)
{
    m_selectedViewType = value;
    // The file views re-read the value when they hear the notice, so it is in place first.
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::KQNotificationViewTypeChanging));
    platform::UserDefaults::standard().setInteger(QString::fromLatin1(AppStrings::kViewTypeKey), value);
    notifyChanged();
}

void ToolbarModel::hideToolbarItems()
{
    if (!areToolbarItemVisible) return;
    areToolbarItemVisible = false;
    isBackButtonVisible = false;
    isForwardButtonVisible = false;
    isViewTypeVisible = false;
    isToogleRightSidebarVisible = false;
    isSortingButtonVisible = false;
    isMoreButtonVisible = false;
    isSearchFieldVisible = false;
    isPersonButtonVisible = false;
    isDownloadProgressVisisble = false;
    notifyChanged();
}

void ToolbarModel::showToolbarItems()
{
    if (areToolbarItemVisible) return;
    areToolbarItemVisible = true;
    isBackButtonVisible = true;
    isForwardButtonVisible = true;
    isViewTypeVisible = true;
    isToogleRightSidebarVisible = true;
    isSortingButtonVisible = true;
    isMoreButtonVisible = true;
    isSearchFieldVisible = true;
    isPersonButtonVisible = true;
    notifyChanged();
}

void ToolbarModel::showDownloadProgress()
{
    // Transfer tracking calls in from worker threads; the flag is written on the main thread.
    platform::MainQueue::async(this, [this] {
        if (isDownloadProgressVisisble) return;
        isDownloadProgressVisisble = true;
        notifyChanged();
    });
}

void ToolbarModel::hideDownloadProgress()
{
    platform::MainQueue::async(this, [this] {
        if (!isDownloadProgressVisisble) return;
        isDownloadProgressVisisble = false;
        notifyChanged();
    });
}
