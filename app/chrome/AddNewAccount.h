#pragma once
// The add-account action of the no-account page and the sidebar's bottom bar: refuses a
// fourth account with the maximum-accounts error (shown by the error banner), otherwise
// starts the browser sign-in of a new Google account and, when it succeeds, rereads the
// account list. The completion holds the model weakly. Main thread.

class UserModel;

// An account model holding this many accounts takes no more.
inline constexpr int kMaximumNumberOfAccounts = 3;

void addNewAccount(UserModel* model);
