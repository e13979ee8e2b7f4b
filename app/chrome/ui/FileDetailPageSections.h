#pragma once
// The inspector's text blocks: the title (name or count, kind and size), "Information" with
// dates and people, and "Restrictions" with a "NO" per missing right. The page hands them the
// selection once per change; the blocks show rows only for exactly one item.

#include "datalayer/KQProviderItem.h"

#include <QList>
#include <QWidget>

class ElidedTextLabel;
class FileDetailPageInfoBlock;
class QVBoxLayout;

class FileDetailPageTitleSection : public QWidget {
    Q_OBJECT

public:
    explicit FileDetailPageTitleSection(QWidget* parent = nullptr);

    void setTexts(const QString& itemsCountText, const QString& kindSummaryText);
    ElidedTextLabel* countLabel() const { return count_; }
    ElidedTextLabel* summaryLabel() const { return summary_; }

private:
    ElidedTextLabel* count_;
    ElidedTextLabel* summary_;
};

// The header and rows shared by the two blocks.
class FileDetailPageRowsSection : public QWidget {
    Q_OBJECT

public:
    FileDetailPageRowsSection(const QString& header, QWidget* parent = nullptr);

    QList<FileDetailPageInfoBlock*> rows() const;

protected:
    void setRows(const QList<std::pair<QString, QString>>& rows);

private:
    QVBoxLayout* rows_;
};

class FileDetailPageInformationSection : public FileDetailPageRowsSection {
    Q_OBJECT

public:
    explicit FileDetailPageInformationSection(QWidget* parent = nullptr);

    void setItems(const QSet<KQProviderItem>& items);
    // The rows of one item, title and value.
    static QList<std::pair<QString, QString>> rowsFor(const KQProviderItem& item);
};

class FileDetailPageRestictionsSection : public FileDetailPageRowsSection {
    Q_OBJECT

public:
    explicit FileDetailPageRestictionsSection(QWidget* parent = nullptr);

    void setItems(const QSet<KQProviderItem>& items);
    static QList<std::pair<QString, QString>> rowsFor(const KQProviderItem& item);
};
