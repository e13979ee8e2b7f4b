/*
 * Shows the account model's users as rows of a single-selection list and keeps the list's
 * selection and the model's selected user in step, in both directions. On each model change,
 * showRows rebuilds the rows only when the user list differs, and then showSelection copies the
 * model's choice to the list. followingModel_ marks these updates from code, so
 * listSelectionDidChange does not write them back. Each selection change also tells every row
 * widget whether it is selected, because the rows draw their own highlight.
 */
#include "app/chrome/ui/SideBar.h"

#include "app/chrome/ChromeTexts.h"
#include "app/chrome/ui/BottomBarView.h"
#include "app/chrome/ui/SideBarItem.h"
#include "app/shared/UserModel.h"

#include <QLabel>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QVBoxLayout>

SideBar::SideBar(UserModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setMinimumWidth(minimumColumnWidth);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    sectionHeader_ = new QLabel(QString::fromUtf8(ChromeTexts::kAccountsSection), this);
    QFont headerFont = sectionHeader_->font();
    headerFont.setBold(true);
    // The header is 85 percent of the default point size; for example, 13 points becomes 11.05.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    sectionHeader_->setFont(headerFont);
    sectionHeader_->setForegroundRole(QPalette::PlaceholderText);
    sectionHeader_->setContentsMargins(10, 10, 10, 2);

    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setResizeMode(QListView::Adjust);
    // Both slots run on every selection change, in the order they were connected. showRowsSelected
    // ignores followingModel_, so the rows also update during changes driven by the model.
    connect(list_, &QListWidget::itemSelectionChanged, this, &SideBar::showRowsSelected);
    connect(list_, &QListWidget::itemSelectionChanged, this, &SideBar::listSelectionDidChange);

    bottomBar_ = new BottomBarView(model, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sectionHeader_);
    layout->addWidget(list_, 1);
    layout->addWidget(bottomBar_);

    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &SideBar::modelDidChange);
    modelDidChange();
}

int SideBar::rowCount() const
{
    return list_->count();
}

SideBarItem* SideBar::row(int index) const
{
    return qobject_cast<SideBarItem*>(list_->itemWidget(list_->item(index)));
}

void SideBar::modelDidChange()
{
    showRows();
    showSelection();
}

void SideBar::showRows()
{
    const QList<User> users = model_ ? model_->users : QList<User>();
    // When the list is equal, rebuilding is skipped, so a change to the selection alone keeps the
    // existing row widgets.
    if (users == shownUsers_)
        return;
    // clear() emits itemSelectionChanged; the flag stops that from reaching the model as a
    // deselection.
    QScopedValueRollback following(followingModel_, true);
    list_->clear();
    shownUsers_ = users;
    for (const User& user : users) {
        auto* item = new QListWidgetItem(list_);
        // The row's widget draws the address; a screen reader reads it from the item.
        item->setData(Qt::AccessibleTextRole, user.email);
        // No parent here; setItemWidget places the widget in the list's viewport.
        auto* row = new SideBarItem(user, model_);
        // As wide as the column, whatever the address's length.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list_->setItemWidget(item, row);
    }
}

void SideBar::showSelection()
{
    QScopedValueRollback following(followingModel_, true);
    const std::optional<User> selected = model_ ? model_->selectedUser() : std::nullopt;
    // The lookup uses shownUsers_, which matches the list rows one for one; a selected user
    // missing from it clears the list's selection.
    const qsizetype index = selected ? shownUsers_.indexOf(*selected) : -1;
    if (index < 0) {
        list_->clearSelection();
        return;
    }
    // ClearAndSelect leaves exactly one row selected.
    list_->setCurrentRow(static_cast<int>(index), QItemSelectionModel::ClearAndSelect);
}

void SideBar::showRowsSelected()
{
    for (int i = 0; i < list_->count(); ++i) {
        if (SideBarItem* item = row(i))
            item->setSelected(list_->item(i)->isSelected());
    }
}

void SideBar::listSelectionDidChange()
{
    if (followingModel_ || !model_)
        return;
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    // With single selection there is at most one chosen item; with none, the index is -1 and the
    // user stays empty.
    const int index = chosen.isEmpty() ? -1 : list_->row(chosen.first());
    std::optional<User> user;
    if (index >= 0 && index < shownUsers_.size())
        user = shownUsers_.at(index);
    // setSelectedUser is not called when the model already holds this choice.
    if (user == model_->selectedUser())
        return;
    model_->setSelectedUser(user);
}
