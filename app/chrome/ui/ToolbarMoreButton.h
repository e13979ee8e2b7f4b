#pragma once
// The toolbar's actions pop-up: the quick actions of the current selection and folder,
// built afresh every time the menu opens, empty while offline. Main thread only.

#include "app/chrome/ui/ToolbarPopUpButton.h"

class QuickActionsModel;

class ToolbarMoreButton : public ToolbarPopUpButton {
    Q_OBJECT

public:
    explicit ToolbarMoreButton(QuickActionsModel* model, QWidget* parent = nullptr);

private:
    QuickActionsModel* m_model;
};
