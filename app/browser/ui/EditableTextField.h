#pragma once
// The in-place editor of an icon's name: a centred line made by Cell for each edit. It
// records the name and the item's identifier when editing begins, so the rename goes to that
// item whatever row the index reaches meanwhile.

#include <QLineEdit>
#include <QPointer>

#include <optional>

class Cell;

class EditableTextField : public QLineEdit {
    Q_OBJECT

public:
    EditableTextField(Cell* parentCell, QWidget* parent);

    // Once per edit: the text shown and the item at the start.
    void beginEditing(const QString& label, const QString& itemIdentifier);
    // Renames through commitRename() when the text changed and is not blank.
    void endEditing();
    // The parent cell's renameAction(identifier, text); nothing without it.
    void commitRename();

    const QString& labelAtStartEditing() const { return m_labelAtStartEditing; }
    const QString& itemIdentifier() const { return m_itemIdentifier; }
    bool isEditing() const { return m_editing; }

private:
    QPointer<Cell> m_parentCell;
    QString m_labelAtStartEditing;
    QString m_itemIdentifier;
    bool m_editing = false;
};
