#pragma once
// The inspector's model: the selected rows it shows (never the Trash or Shared With Me rows)
// and the quick actions of that selection, whose delegate it is. The page model creates it,
// writes `items` on every selection change and announces the change itself. Main thread only.

#include "datalayer/KQProviderItem.h"
#include "platform/ContentType.h"
#include "platform/ObservableModel.h"

#include <QIcon>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class QuickActionsModel;

class FileDetailPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit FileDetailPageModel(QObject* parent = nullptr);
    ~FileDetailPageModel() override;

    // Made with this model and never replaced.
    QuickActionsModel* quickactionsModel() const { return m_quickactionsModel.get(); }

    QSet<KQProviderItem> items;

    // What the texts and the quick actions need of `items`, gathered in one walk of them.
    struct SelectionFacts {
        qsizetype count = 0;
        qsizetype folders = 0;
        qint64 totalSize = 0;  // stops at the largest value
        bool anyNotDownloadable = false;
        bool anyNotRenamable = false;
        bool anyNotTrashable = false;
        bool anyNotDuplicable = false;
        bool anyShortcut = false;
        bool anyGoogle = false;
        bool anyNotGoogle = false;
        bool firstStarred = false;
        // The one content type of the selection, while all items share it.
        std::optional<platform::ContentType> singleType;
        bool mixedTypes = false;
    };
    // Walks `items` only when they changed since the last call, so a selection change costs
    // one walk however many readers ask.
    const SelectionFacts& selectionFacts() const;
    // How often `items` were walked for their facts.
    qint64 selectionWalks() const { return m_selectionWalks; }

    // "5 items" for several; the first item's name with its extension for one; empty for none.
    QString itemsCountText() const;
    // One item: "kind - size". Several: "3 documents, 2 folders - 1.2 MB" (or "5 documents -
    // ..." without folders), counts never singular, the sizes summed up to the largest value.
    QString kindSummaryText() const;

    // The picture of a type: the Shared With Me folder for its pseudo type, else the shared
    // builder's icon. Views draw it at their own size.
    static QIcon image(const platform::ContentType& type);

private:
    std::unique_ptr<QuickActionsModel> m_quickactionsModel;
    // The set the facts were read from, held so that its data cannot be reused for another
    // set: a shared copy tells in O(1) that `items` were not replaced or changed since.
    mutable std::optional<QSet<KQProviderItem>> m_factsSource;
    mutable SelectionFacts m_facts;
    mutable qint64 m_selectionWalks = 0;
};
