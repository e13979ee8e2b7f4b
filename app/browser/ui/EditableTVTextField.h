#pragma once
// The in-place editor of a list row's name. It records the name and the row's item when
// editing begins, so the rename at its end goes to that item whatever row the index reaches
// meanwhile. Return, Tab and the loss of focus end it through the cell's setModelData;
// Escape ends it with nothing renamed. Made by FirstColumnCellView for each edit.

#include <QLineEdit>
#include <QPointer>

#include <optional>

class FirstColumnCellView;

class EditableTVTextField : public QLineEdit {
    Q_OBJECT

public:
    EditableTVTextField(FirstColumnCellView* parentCell, QWidget* parent = nullptr);

    FirstColumnCellView* parentCell() const { return m_parentCell; }
    const std::optional<QString>& labelAtStartEditing() const { return m_labelAtStartEditing; }
    const QString& itemIdentifier() const { return m_itemIdentifier; }

    // Once per edit: the text shown and the row's item at the start.
    void beginEditing(const QString& label, const QString& itemIdentifier);

    // At the end of editing: renames when the text differs from the start.
    void checkForChangedName();
    void commitRename();

private:
    QPointer<FirstColumnCellView> m_parentCell;
    std::optional<QString> m_labelAtStartEditing;
    QString m_itemIdentifier;
};
