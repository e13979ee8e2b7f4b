#pragma once
// Rows and a page position of the test's own for the folder page's views: items built from a
// few fields, as a listing of the fake Drive would give them, and the answers the application
// model gives about the folder shown.

#include "app/browser/CollectionViewPageSteps.h"
#include "datalayer/KQProviderItem.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace dt::test::browser {

// Where the page is, as the application model would answer.
class FolderSteps final : public CollectionViewPageSteps {
public:
    explicit FolderSteps(bool root) : m_root(root) {}
    bool isRootFolder() const override { return m_root; }
    bool isTrashFolder() const override { return false; }
    std::optional<QString> storageUsedText() const override { return std::nullopt; }
    QString storageLimitText() const override { return {}; }
    void updateQuickLook(const QList<KQProviderItem>&) override {}

private:
    bool m_root;
};

struct RowFields {
    QString name;
    bool starred = false;
    bool shared = false;
    bool shortcut = false;
    bool downloading = false;
    bool canRename = true;
    QString mimeType = "text/plain";
};

// A file in My Drive's root; names of any length make an identifier of bounded length.
inline KQProviderItem fileRow(const RowFields& fields)
{
    GData data;
    data.identifier = "id-" + fields.name.left(40);
    data.filename = fields.name;
    data.mimeType = fields.mimeType;
    data.parentFolderID = "root";
    data.isStarred = fields.starred;
    data.isShared = fields.shared;
    data.isDownloading = fields.downloading;
    data.modifiedTime = QDateTime(QDate(2026, 3, 4), QTime(10, 30), Qt::UTC);
    if (fields.shortcut)
        data.shortcut_targetID = "target-1";
    if (!fields.canRename)
        data.capabilities["canRename"] = false;
    return KQProviderItem(data);
}

inline QList<KQProviderItem> fileRows(const QStringList& names)
{
    QList<KQProviderItem> rows;
    for (const QString& name : names)
        rows << fileRow({name});
    return rows;
}

}  // namespace dt::test::browser
