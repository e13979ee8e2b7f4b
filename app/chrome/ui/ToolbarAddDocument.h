#pragma once
// The new-document button above the sidebar: the shared new-document pull-down with the
// page-and-plus face. Main thread only.

#include "app/shared/ui/AddNewDocumentsButtonRepresentable.h"

class ToolbarAddDocument : public AddNewDocumentsButtonRepresentable {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 40;

    explicit ToolbarAddDocument(QWidget* parent = nullptr);
};
