#pragma once
// The toolbar's account pop-up: "Sign Out" signs the selected account out. Main thread only.

#include "app/chrome/ui/ToolbarPopUpButton.h"

class ToolbarSignoutButton : public ToolbarPopUpButton {
    Q_OBJECT

public:
    explicit ToolbarSignoutButton(QWidget* parent = nullptr);

    // Signs the selected account out, without a confirmation; its pending changes are sent
    // first by the account model, which asks only when Drive cannot take them.
    static void signOut();
};
