/*
 * Runs the list row's name editor and sends a rename through the cell's CoordinatorTVS once
 * editing ends with a changed, acceptable name. beginEditing stores the start label, which also
 * marks an edit in progress. checkForChangedName clears the label again, so the next edit can
 * begin.
 */
#include "app/browser/ui/EditableTVTextField.h"

#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/FirstColumnCellView.h"
#include "app/core/GeneralModel.h"

EditableTVTextField::EditableTVTextField(FirstColumnCellView* parentCell, QWidget* parent)
    : QLineEdit(parent), m_parentCell(parentCell)
{
    setFrame(false);
    QFont font = this->font();
    font.setPixelSize(FirstColumnCellView::namePixelSize);
    setFont(font);
}

void EditableTVTextField::beginEditing(const QString& label, const QString& itemIdentifier)
{
    // A second call during the same edit is ignored, so the first identifier stays.
    if (m_labelAtStartEditing)
        return;
    m_labelAtStartEditing = label;
    m_itemIdentifier = itemIdentifier;
    setText(label);
    selectAll();
}

void EditableTVTextField::checkForChangedName()
{
    // Without a recorded start label the rename is still tried; otherwise only changed text
    // renames. Example: start "a.txt", end "a.txt" sends nothing.
    if (!m_labelAtStartEditing || *m_labelAtStartEditing != text())
        commitRename();
    m_labelAtStartEditing.reset();
}

void EditableTVTextField::commitRename()
{
    if (!m_parentCell)
        return;
    CoordinatorTVS* coordinator = m_parentCell->tableviewDelegate();
    // A cell no longer tied to a coordinator, or an edit begun without an item, renames nothing.
    if (!coordinator || m_itemIdentifier.isEmpty())
        return;
    // A name of spaces alone, or one holding a line break or another control character, is
    // refused: the old one shows again.
    if (!GeneralModel::acceptsNewName(text()))
        return;
    // The selection is recorded before the rename request is sent.
    coordinator->rememberSelectionForRename();
    coordinator->renameItem(m_itemIdentifier, text());
}
