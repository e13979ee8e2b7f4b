#include "widget/GeneralModel.h"

#include "app/shared/UserModel.h"

namespace widget {

GeneralModel& GeneralModel::shared()
{
    // Lives as long as the process; never destroyed, so no exit order can reach it.
    static GeneralModel* model = new GeneralModel;
    return *model;
}

GeneralModel::GeneralModel() : m_userModel(std::make_unique<UserModel>()) {}

GeneralModel::~GeneralModel() = default;

}  // namespace widget
