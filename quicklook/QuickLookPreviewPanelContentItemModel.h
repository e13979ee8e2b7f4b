#pragma once
// What the preview panel shows: the item and the address of its preview page. Writing the
// same item again changes nothing; a new item publishes once, a main-thread turn later, with
// the address worked out then. Owned by the window controller. Main thread only.

#include "app/core/handover/QuickViewGoogleItem.h"
#include "platform/ObservableModel.h"

#include <QUrl>
#include <optional>

class QuickLookPreviewPanelContentItemModel : public platform::ObservableModel {
    Q_OBJECT

public:
    using platform::ObservableModel::ObservableModel;

    const std::optional<QuickViewGoogleItem>& item() const { return m_item; }
    void setItem(const std::optional<QuickViewGoogleItem>& item);
    const std::optional<QUrl>& url() const { return m_url; }

    // The preview page of a Drive web view link; absent when the result is no valid URL.
    static std::optional<QUrl> previewURL(const QString& webViewLink);

private:
    std::optional<QuickViewGoogleItem> m_item;
    std::optional<QUrl> m_url;
};
