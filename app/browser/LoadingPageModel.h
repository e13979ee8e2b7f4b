#pragma once
// Whether the current folder's listing is waiting for Drive. The writer (the account's
// coordinator) calls notifyChanged() right after changing the flag, on the main thread.

#include "platform/ObservableModel.h"

class LoadingPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit LoadingPageModel(QObject* parent = nullptr) : platform::ObservableModel(parent) {}

    bool isLoading = false;
};
