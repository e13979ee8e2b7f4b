#pragma once
// The question before the Trash is emptied for good: the full bin, a warning, "Empty Trash"
// as the default answer and "Cancel". Application-modal. Main thread only.

#include <QMessageBox>

class EmptyTrashAlert : public QMessageBox {
    Q_OBJECT

public:
    static constexpr const char* kMessage = "Are you sure you want to permanently erase the items in the Trash?";
    static constexpr const char* kInformativeText = "You can't undo this action.";
    static constexpr const char* kEmptyTrashTitle = "Empty Trash";
    static constexpr const char* kCancelTitle = "Cancel";

    explicit EmptyTrashAlert(QWidget* parent = nullptr);

    QPushButton* emptyTrashButton() const { return m_emptyTrash; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Runs the alert; true exactly when "Empty Trash" was chosen.
    static bool confirm(QWidget* parent = nullptr);

private:
    QPushButton* m_emptyTrash = nullptr;
    QPushButton* m_cancel = nullptr;
};
