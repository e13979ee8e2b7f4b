#pragma once
// What the list's cells ask of the list's coordinator: a rename at the end of an in-place
// edit, and the picture of a dragged row.

#include <QPixmap>
#include <QString>

class TextFieldTableViewDelegate {
public:
    virtual ~TextFieldTableViewDelegate() = default;

    virtual void renameItem(const QString& identifier, const QString& newName) = 0;
    // Null when no row shows `identifier`.
    virtual QPixmap draggingImageComponents(const QString& identifier) const = 0;
};
