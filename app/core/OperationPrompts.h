#pragma once
// The questions the item operations ask the user: whether to empty the Trash, and which
// files and folders to upload. The window's library installs the real dialogs; without them
// (a model on its own) the Trash is never emptied after a question and nothing is chosen.
// Main thread only.

#include <QList>
#include <QUrl>

#include <optional>

class OperationPrompts {
public:
    virtual ~OperationPrompts() = default;

    // The installed prompts, or null.
    static OperationPrompts* installed();
    // The installer keeps them alive until it installs null.
    static void install(OperationPrompts* prompts);

    // Modal; true only when the user chose to empty the Trash.
    virtual bool confirmEmptyTrash() = 0;
    // Modal; the chosen local files and folders, or nothing when cancelled.
    virtual std::optional<QList<QUrl>> chooseFilesToUpload() = 0;
};
