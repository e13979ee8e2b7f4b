#include "app/core/GeneralModelQuickActions.h"

#include "app/browser/PageContainerModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/QuickActionsSteps.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/CoordinatorModel.h"
#include "datalayer/GDatabaseManager.h"

namespace {

class Steps final : public QuickActionsSteps {
public:
    explicit Steps(GeneralModel& model) : m_model(model) {}

    bool isTrashFolder() const override { return m_model.isTrashFolder(); }
    bool isSharedWithMeFolder() const override { return m_model.isSharedWithMeFolder(); }
    bool isSearching() const override { return m_model.isSearching(); }
    int copiedItemsCount() const override { return m_model.copiedItemsCount(); }
    bool isCopyBufferEmpty() const override { return m_model.isCopyBufferEmpty(); }
    bool isCopySourceDifferentFromCurrentFolder() const override
    {
        return m_model.isCopySourceDifferentFromCurrentFolder();
    }

    void duplicate(const QSet<QString>& identifiers) override { m_model.duplicate(identifiers); }
    void moveToTrash(const QSet<QString>& identifiers) override { m_model.moveToTrash(identifiers); }
    void putBack(const QSet<QString>& identifiers) override { m_model.putBack(identifiers); }
    void makeAlias(const QSet<QString>& identifiers) override { m_model.makeAlias(identifiers); }
    void star(const QSet<QString>& identifiers) override { m_model.star(identifiers); }
    void unstar(const QSet<QString>& identifiers) override { m_model.unstar(identifiers); }
    void deleteItems(const QSet<KQProviderItem>& rows) override { m_model.deleteItems(rows); }
    void removeFromSharedFolder(const QSet<KQProviderItem>& rows) override { m_model.removeFromSharedFolder(rows); }
    void emptyTrash() override { m_model.emptyTrash(); }
    void storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent) override
    {
        m_model.storeCopiedItems(identifiers, parent);
    }
    void pasteCopiedItems() override { m_model.pasteCopiedItems(); }
    void moveCopiedItemsHere() override { m_model.moveCopiedItemsHere(); }
    void quickLook(const QList<KQProviderItem>& rows) override { m_model.quickLook(rows); }
    void showDetailPanel() override { m_model.pageContainerModel()->setIsDetailPanelVisible(true); }

    void downloadAsset(const QString& identifier, const QUrl& folder, const std::optional<platform::ContentType>& type,
                       bool isAConvertion) override
    {
        // Each item finds the account anew: the dialog before it may have outlasted a switch.
        const auto manager = m_model.currentDatabaseManager();
        if (!manager)
            return;
        manager->downloadAsset(identifier, folder, type, isAConvertion, &DownloaderUploaderModel::registerProgress);
    }

private:
    GeneralModel& m_model;
};

}  // namespace

void installQuickActionsSteps(GeneralModel& model, QuickActionsModel* quickActions)
{
    // Made once: the application model and its quick-action model live until the process ends.
    static Steps steps(model);
    quickActions->setSteps(&steps);
}

int GeneralModel::copiedItemsCount() const
{
    const auto coordinator = currentCoordinator();
    return coordinator ? int(coordinator->copiedItems.size()) : 0;
}

bool GeneralModel::isCopyBufferEmpty() const
{
    const auto coordinator = currentCoordinator();
    return !coordinator || coordinator->copiedItems.isEmpty();
}

bool GeneralModel::isCopySourceDifferentFromCurrentFolder() const
{
    const auto coordinator = currentCoordinator();
    if (!coordinator)
        return false;
    return coordinator->parentCopiedItems != coordinator->currentStack;
}

void GeneralModel::storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent)
{
    Q_UNUSED(identifiers)
    Q_UNUSED(parent)
}

void GeneralModel::pasteCopiedItems() {}

void GeneralModel::moveCopiedItemsHere() {}
