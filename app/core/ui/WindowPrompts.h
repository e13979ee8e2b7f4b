#pragma once
// The item operations' questions as the window asks them: the Empty Trash alert and the
// upload panel, over the main window. Installed by VantrelApp for its lifetime.

#include "app/core/OperationPrompts.h"

class WindowPrompts : public OperationPrompts {
public:
    bool confirmEmptyTrash() override;
    std::optional<QList<QUrl>> chooseFilesToUpload() override;
};
