#pragma once
// The toolbar's inspector toggle: shows or hides the file-detail panel through the page
// container model, which keeps it closed while the page area is too narrow. Main thread only.

#include <QToolButton>

class PageContainerModel;

class ToolbarInfoButton : public QToolButton {
    Q_OBJECT

public:
    explicit ToolbarInfoButton(PageContainerModel* pageContainerModel, QWidget* parent = nullptr);

    static void toggle(PageContainerModel* pageContainerModel);
};
