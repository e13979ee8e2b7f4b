/*
 * Stores the item at once and works out its preview address a main-thread turn later, which is
 * when observers are told.
 */
#include "quicklook/QuickLookPreviewPanelContentItemModel.h"

#include "platform/MainQueue.h"

void QuickLookPreviewPanelContentItemModel::setItem(const std::optional<QuickViewGoogleItem>& item)
{
    if (item == m_item)
        return;
    m_item = item;
    // The address is read from m_item when this runs, so two writes in one turn both publish the
    // latest item.
    platform::MainQueue::async(this, [this] {
        m_url = m_item ? previewURL(m_item->webViewLink) : std::nullopt;
        notifyChanged();
    });
}

std::optional<QUrl> QuickLookPreviewPanelContentItemModel::previewURL(const QString& webViewLink)
{
    QString link = webViewLink;
    link.replace(QLatin1String("view?usp=drivesdk"), QLatin1String("preview?usp=drivesdk"));
    link.replace(QLatin1String("edit?usp=drivesdk"), QLatin1String("preview?usp=drivesdk"));
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}
