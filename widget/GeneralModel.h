#pragma once
// The widget program's application model: its account model, nothing else. One per process,
// made on first use, on the main thread (the account model is main-thread only).

#include <memory>

class UserModel;

namespace widget {

class GeneralModel {
public:
    static GeneralModel& shared();

    GeneralModel();
    ~GeneralModel();
    GeneralModel(const GeneralModel&) = delete;
    GeneralModel& operator=(const GeneralModel&) = delete;

    UserModel* userModel() const { return m_userModel.get(); }

private:
    std::unique_ptr<UserModel> m_userModel;
};

}  // namespace widget
