#include "app/chrome/FileDetailPageModel.h"

#include "app/chrome/QuickActionsModel.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/TextHelpers.h"
#include "datalayer/ui/KQProviderItemImages.h"
#include "platform/ContentType.h"

#include <QVarLengthArray>
#include <QPixmap>

#include <algorithm>
#include <limits>

FileDetailPageModel::FileDetailPageModel(QObject* parent)
    : platform::ObservableModel(parent), m_quickactionsModel(std::make_unique<QuickActionsModel>())
{
    m_quickactionsModel->delegate = this;
}

FileDetailPageModel::~FileDetailPageModel() = default;

QString FileDetailPageModel::itemsCountText() const
{
    if (items.size() > 1)
        return QString::number(items.size()) + QStringLiteral(" items");
    return items.isEmpty() ? QString() : items.begin()->filename;
}

QString FileDetailPageModel::kindSummaryText() const
{
    if (items.size() < 2) {
        if (items.isEmpty())
            return QStringLiteral(" - ");
        return items.begin()->kind() + QStringLiteral(" - ") + items.begin()->documentSizeString();
    }
    const platform::ContentType folder = platform::ContentType::folder();
    qsizetype folders = 0;
    qint64 total = 0;
    // A type per kind, not per item: a whole folder may be selected. Its rows share a handful
    // of kinds, kept in a short list rather than hashed per row.
    struct Kind {
        QString mimeType;
        bool isFolder;
    };
    QVarLengthArray<Kind, 16> kinds;
    for (const KQProviderItem& item : items) {
        const QString& mimeType = item.mimeType();
        const Kind* kind = std::find_if(kinds.cbegin(), kinds.cend(),
                                        [&](const Kind& known) { return known.mimeType == mimeType; });
        if (kind == kinds.cend()) {
            kinds.append(Kind{mimeType, item.contentType() == folder});
            kind = &kinds.back();
        }
        if (kind->isFolder)
            ++folders;
        // Drive may report sizes near the largest value; the sum stops there.
        const qint64 size = std::max<qint64>(item.sizeBytes(), 0);
        total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
    }
    QString text = folders > 0 ? QString::number(items.size() - folders) + QStringLiteral(" documents, ") +
                                     QString::number(folders) + QStringLiteral(" folders")
                               : QString::number(items.size()) + QStringLiteral(" documents");
    return text + QStringLiteral(" - ") + TextHelpers::toString(total);
}

QIcon FileDetailPageModel::image(const platform::ContentType& type)
{
    static const std::optional<platform::ContentType> shared = platform::ContentType::fromMimeType(
        QString(KQProviderItem::sharedWithMeMimeType), platform::ContentType::data());
    if (shared && type == *shared)
        return QIcon(QPixmap::fromImage(KQProviderItemImages::sharedIcon()));
    return IconDocumentBuilder::shared().icon(type);
}
