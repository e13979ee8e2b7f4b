#include "app/core/ui/UploadPanel.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>

UploadPanel::UploadPanel(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("uploadPanel"));
    setWindowModality(Qt::ApplicationModal);
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Read-only: no new folders, and nothing renamed or deleted from here.
    setOption(QFileDialog::ReadOnly, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(QDir::home());
    // The stock Open button turns into "Open" for a folder and enters it; ours always takes
    // the selection as it stands.
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        if (QPushButton* open = box->button(QDialogButtonBox::Open)) {
            box->removeButton(open);
            delete open;
        }
        m_select = new QPushButton(tr(kPrompt), box);
        m_select->setObjectName(QStringLiteral("selectButton"));
        box->addButton(m_select, QDialogButtonBox::ActionRole);
        m_select->setDefault(true);
        connect(m_select, &QPushButton::clicked, this, &UploadPanel::accept);
    }
    // The list and the detail view both select several entries, folders included.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

void UploadPanel::accept()
{
    QList<QUrl> chosen;
    QAbstractItemView* view = nullptr;
    for (QAbstractItemView* candidate : findChildren<QAbstractItemView*>()) {
        if ((candidate->objectName() == QLatin1String("listView") || candidate->objectName() == QLatin1String("treeView"))
            && candidate->isVisible()) {
            view = candidate;
            break;
        }
    }
    if (view && view->selectionModel()) {
        // The view's rows, through the dialog's proxy when it has one, are the file model's.
        QAbstractItemModel* model = view->model();
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            QModelIndex source = index;
            if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model))
                source = proxy->mapToSource(index);
            const QString path = source.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty() && QFileInfo::exists(path))
                chosen << QUrl::fromLocalFile(path);
        }
    }
    if (chosen.isEmpty()) {
        // Names typed in the field: existing files and folders are taken, anything else goes
        // the stock way (a folder path is entered, an unknown name is refused).
        const QStringList typed = selectedFiles();
        const bool allExist = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [this](const QString& path) {
            return QFileInfo(path).exists() && QFileInfo(path).absoluteFilePath() != directory().absolutePath();
        });
        if (!allExist)
            return;
        for (const QString& path : typed)
            chosen << QUrl::fromLocalFile(path);
    }
    m_chosen = chosen;
    QDialog::accept();
}

std::optional<QList<QUrl>> UploadPanel::choose(QWidget* parent)
{
    UploadPanel panel(parent);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    return panel.chosenUrls();
}
