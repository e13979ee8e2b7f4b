/*
 * Builds the inspector's title, Information and Restrictions blocks. The title block styles two
 * eliding labels. The two row blocks share a base that keeps a header above a vertical list of
 * title and value rows and replaces the whole list on each setItems. Rows appear only for a
 * selection of exactly one item; any other count empties the list.
 */
#include "app/chrome/ui/FileDetailPageSections.h"

#include "app/chrome/ui/FileDetailPageInfoBlock.h"
#include "platform/Formatters.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString dateValue(const QDateTime& date)
{
    // A date Drive did not send stays empty rather than reading as some day.
    return date.isValid() ? platform::Formatters::dateText(date) : QString();
}

}  // namespace

FileDetailPageTitleSection::FileDetailPageTitleSection(QWidget* parent)
    : QWidget(parent), count_(new ElidedTextLabel), summary_(new ElidedTextLabel)
{
    QFont countFont = font();
    countFont.setPixelSize(18);
    countFont.setWeight(QFont::Medium);
    count_->setFont(countFont);
    QFont summaryFont = font();
    summaryFont.setPixelSize(15);
    summary_->setFont(summaryFont);
    // The summary is drawn at 60% opacity through an effect owned by the label, leaving its
    // palette untouched.
    auto* faded = new QGraphicsOpacityEffect(summary_);
    faded->setOpacity(0.6);
    summary_->setGraphicsEffect(faded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(count_);
    layout->addSpacing(4);
    layout->addWidget(summary_);
    layout->addSpacing(4);
}

void FileDetailPageTitleSection::setTexts(const QString& itemsCountText, const QString& kindSummaryText)
{
    // Accessible names carry the full text rather than the elided text shown.
    count_->setFullText(itemsCountText);
    count_->setAccessibleName(itemsCountText);
    summary_->setFullText(kindSummaryText);
    summary_->setAccessibleName(kindSummaryText);
}

FileDetailPageRowsSection::FileDetailPageRowsSection(const QString& header, QWidget* parent)
    : QWidget(parent), rows_(new QVBoxLayout)
{
    auto* title = new QLabel(header);
    QFont headerFont = font();
    headerFont.setPixelSize(14);
    headerFont.setWeight(QFont::DemiBold);
    title->setFont(headerFont);
    // Rows sit flush with no spacing; the outer layout supplies the side margins and the 12-point
    // gap under the header.
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addLayout(rows_);
}

QList<FileDetailPageInfoBlock*> FileDetailPageRowsSection::rows() const
{
    QList<FileDetailPageInfoBlock*> blocks;
    for (int index = 0; index < rows_->count(); ++index)
        if (auto* block = qobject_cast<FileDetailPageInfoBlock*>(rows_->itemAt(index)->widget()))
            blocks << block;
    return blocks;
}

void FileDetailPageRowsSection::setRows(const QList<std::pair<QString, QString>>& rows)
{
    // All old rows are destroyed before the new ones are added, so an empty list simply clears the
    // block.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [title, value] : rows)
        rows_->addWidget(new FileDetailPageInfoBlock(title, value, this));
}

FileDetailPageInformationSection::FileDetailPageInformationSection(QWidget* parent)
    : FileDetailPageRowsSection(tr("Information"), parent)
{
}

void FileDetailPageInformationSection::setItems(const QSet<KQProviderItem>& items)
{
    // An empty selection or one of several items gives no rows, leaving only the header.
    setRows(items.size() == 1 ? rowsFor(*items.begin()) : QList<std::pair<QString, QString>>{});
}

QList<std::pair<QString, QString>> FileDetailPageInformationSection::rowsFor(const KQProviderItem& item)
{
    // The three date rows are always present, with empty values for invalid dates; owner and
    // sharing-user rows appear only when they have text.
    QList<std::pair<QString, QString>> rows{
        {tr("Created"), dateValue(item.creationDate())},
        {tr("Modified"), dateValue(item.contentModificationDate())},
        {tr("Last opened"), dateValue(item.lastUsedDate())},
    };
    if (!item.owner().isEmpty())
        rows.append({tr("Owner"), item.owner()});
    if (!item.sharingUser().isEmpty())
        rows.append({tr("Shared by"), item.sharingUser()});
    return rows;
}

FileDetailPageRestictionsSection::FileDetailPageRestictionsSection(QWidget* parent)
    : FileDetailPageRowsSection(tr("Restrictions"), parent)
{
}

void FileDetailPageRestictionsSection::setItems(const QSet<KQProviderItem>& items)
{
    setRows(items.size() == 1 ? rowsFor(*items.begin()) : QList<std::pair<QString, QString>>{});
}

QList<std::pair<QString, QString>> FileDetailPageRestictionsSection::rowsFor(const KQProviderItem& item)
{
    // Only missing rights get a row, in this fixed order; an item with every right shows just the
    // header.
    const QString no = QStringLiteral("NO");
    QList<std::pair<QString, QString>> rows;
    if (!item.canRename())
        rows.append({tr("Rename"), no});
    if (!item.canDownload())
        rows.append({tr("Download"), no});
    if (!item.canDuplicate())
        rows.append({tr("Duplicate"), no});
    if (!item.canDelete())
        rows.append({tr("Delete"), no});
    if (!item.canTrash())
        rows.append({tr("Trash"), no});
    return rows;
}
