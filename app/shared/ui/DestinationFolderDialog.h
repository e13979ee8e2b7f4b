#pragma once
// The folder question of Download and Export, shared by the main window and the popover: a
// folder dialog of our own (the desktop's may not offer folders alone) with the prompt the
// caller gives. It opens on the folder last chosen while that still exists, else on the
// user's Downloads folder, else on the home folder; never on the program's working folder.
// Main thread only.

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace DestinationFolderDialog {

// The dialog's object name, for whoever looks for it among the modal widgets.
inline constexpr const char* kObjectName = "destinationFolderDialog";

// Asks over `parent`; answers the folder the dialog reported as chosen when it was accepted,
// nothing when the user cancels. The folder is remembered for the next question.
std::optional<QUrl> choose(QWidget* parent, const QString& acceptLabel);

// Where the next question opens.
QString startingFolder();

}  // namespace DestinationFolderDialog
