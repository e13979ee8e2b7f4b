#include "app/browser/ui/EditableTextField.h"

#include "app/browser/ui/Cell.h"
#include "app/core/GeneralModel.h"

EditableTextField::EditableTextField(Cell* parentCell, QWidget* parent) : QLineEdit(parent), m_parentCell(parentCell)
{
    setAlignment(Qt::AlignCenter);
    QFont font = this->font();
    font.setPixelSize(Cell::namePixelSize);
    setFont(font);
}

void EditableTextField::beginEditing(const QString& label, const QString& itemIdentifier)
{
    if (m_editing)
        return;
    m_editing = true;
    m_labelAtStartEditing = label;
    m_itemIdentifier = itemIdentifier;
    setText(label);
    selectAll();
}

void EditableTextField::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    // A name of spaces alone, or one holding a line break or another control character, is
    // refused: nothing is sent and the old one shows again.
    if (text() != m_labelAtStartEditing && GeneralModel::acceptsNewName(text()))
        commitRename();
}

void EditableTextField::commitRename()
{
    if (!m_parentCell || !m_parentCell->renameAction || m_itemIdentifier.isEmpty())
        return;
    m_parentCell->renameAction(m_itemIdentifier, text());
}
