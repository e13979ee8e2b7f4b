#pragma once
// The inspector's model: the selected rows it shows (never the Trash or Shared With Me rows)
// and the quick actions of that selection, whose delegate it is. The page model creates it,
// writes `items` on every selection change and announces the change itself. Main thread only.

#include "datalayer/KQProviderItem.h"
#include "platform/ObservableModel.h"

#include <QIcon>
#include <QSet>
#include <QString>
#include <memory>

namespace platform {
class ContentType;
}

class QuickActionsModel;

class FileDetailPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit FileDetailPageModel(QObject* parent = nullptr);
    ~FileDetailPageModel() override;

    // Made with this model and never replaced.
    QuickActionsModel* quickactionsModel() const { return m_quickactionsModel.get(); }

    QSet<KQProviderItem> items;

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
};
