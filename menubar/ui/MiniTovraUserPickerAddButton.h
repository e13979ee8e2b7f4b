#pragma once
// The account bar's "+": the new Google documents and templates, opened in the browser.

#include "app/shared/ui/AddNewDocumentsButtonRepresentable.h"

namespace menubar {

class MiniTovraUserPickerAddButton : public AddNewDocumentsButtonRepresentable {
    Q_OBJECT

public:
    static constexpr int buttonWidth = 40;

    explicit MiniTovraUserPickerAddButton(QWidget* parent = nullptr);
};

}  // namespace menubar
