#pragma once
// The inspector's model: the selected rows it shows (never the Trash or Shared With Me rows)
// and the quick actions of that selection, whose delegate it is. The page model creates it,
// writes `items` on every selection change and announces the change itself. Main thread only.

#include "datalayer/KQProviderItem.h"
#include "platform/ObservableModel.h"

#include <QSet>
#include <memory>

class QuickActionsModel;

class FileDetailPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit FileDetailPageModel(QObject* parent = nullptr);
    ~FileDetailPageModel() override;

    // Made with this model and never replaced.
    QuickActionsModel* quickactionsModel() const { return m_quickactionsModel.get(); }

    QSet<KQProviderItem> items;

private:
    std::unique_ptr<QuickActionsModel> m_quickactionsModel;
};
