/*
 * Builds the confirmation shown before the Trash is emptied, as a QMessageBox with Empty Trash and
 * Cancel buttons. confirm runs it modally and reports which button ended it.
 */
#include "app/core/ui/EmptyTrashAlert.h"

#include "datalayer/ui/KQProviderItemImages.h"

#include <QPixmap>
#include <QPushButton>

EmptyTrashAlert::EmptyTrashAlert(QWidget* parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("emptyTrashAlert"));
    setWindowTitle(tr(kEmptyTrashTitle));
    setWindowModality(Qt::ApplicationModal);
    // The warning style, with the full bin in place of the generic warning sign.
    setIcon(QMessageBox::Warning);
    // A null image keeps the standard warning icon; otherwise the image is scaled to fit 64 by 64
    // with its proportions kept.
    const QImage bin = KQProviderItemImages::trashLightFull();
    if (!bin.isNull())
        setIconPixmap(QPixmap::fromImage(bin).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setText(tr(kMessage));
    setInformativeText(tr(kInformativeText));
    m_emptyTrash = addButton(tr(kEmptyTrashTitle), QMessageBox::AcceptRole);
    m_cancel = addButton(tr(kCancelTitle), QMessageBox::RejectRole);
    setDefaultButton(m_emptyTrash);
    setEscapeButton(m_cancel);
}

bool EmptyTrashAlert::confirm(QWidget* parent)
{
    EmptyTrashAlert alert(parent);
    alert.exec();
    // Escape counts as Cancel through setEscapeButton, so only the Empty Trash button yields true.
    return alert.clickedButton() == alert.m_emptyTrash;
}
