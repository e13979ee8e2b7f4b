#include "app/chrome/FileDetailPageModel.h"

#include "app/chrome/QuickActionsModel.h"

FileDetailPageModel::FileDetailPageModel(QObject* parent)
    : platform::ObservableModel(parent), m_quickactionsModel(std::make_unique<QuickActionsModel>())
{
    m_quickactionsModel->delegate = this;
}

FileDetailPageModel::~FileDetailPageModel() = default;
