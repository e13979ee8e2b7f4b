#include "app/chrome/AddNewAccount.h"

#include "app/shared/UserModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabaseManager.h"

#include <QPointer>

void addNewAccount(UserModel* model)
{
    if (!model)
        return;
    if (model->users.size() >= kMaximumNumberOfAccounts) {
        GDatabaseManager::notifyError(DatabaseErrors::maxiumUserLimitEarched());
        return;
    }
    // The sign-in completes on the main thread; the data layer has put why a sign-in failed
    // in the error banner (a cancel stays quiet), so only success has something left to do.
    GDatabaseManager::signIn([model = QPointer<UserModel>(model)](bool success) {
        if (success && model)
            model->reloadUsers();
    });
}
