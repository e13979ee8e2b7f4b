#include "menubar/ui/MiniTovraUserPickerView.h"

#include "menubar/ContentViewModel.h"
#include "menubar/ui/MiniTovraUserPickerAddButton.h"
#include "menubar/ui/MiniTovraUserPickerReloadButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>

namespace menubar {

namespace {

// The widest an account's entry in the menu may grow, in points.
constexpr int kMenuTextWidth = 600;

// A button or menu title shows '&' as a mnemonic marker; an e-mail shows it as it is.
QString literal(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

}  // namespace

MiniTovraUserPickerView::MiniTovraUserPickerView(ContentViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);

    m_picker = new QToolButton(this);
    m_picker->setObjectName("accountPicker");
    m_picker->setPopupMode(QToolButton::InstantPopup);
    m_picker->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes the room left, never more: a long e-mail is elided, not widening the bar.
    m_picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_menu = new QMenu(m_picker);
    m_picker->setMenu(m_menu);
    layout->addWidget(m_picker, 1);
    layout->addSpacing(8);

    m_reload = new MiniTovraUserPickerReloadButton(model, this);
    layout->addWidget(m_reload);
    layout->addSpacing(4);
    m_add = new MiniTovraUserPickerAddButton(this);
    layout->addWidget(m_add);

    if (m_model) {
        connect(m_model, &ContentViewModel::usersChanged, this, &MiniTovraUserPickerView::modelDidChange);
        connect(m_model, &ContentViewModel::selectedUserChanged, this, &MiniTovraUserPickerView::modelDidChange);
    }
    modelDidChange();
}

void MiniTovraUserPickerView::modelDidChange()
{
    m_menu->clear();
    if (!m_model) {
        m_label = QStringLiteral(" ");
        showLabel();
        return;
    }
    const QFontMetrics metrics(m_menu->font());
    for (const User& user : m_model->users()) {
        auto* action = m_menu->addAction(literal(metrics.elidedText(user.email, Qt::ElideMiddle, kMenuTextWidth)));
        action->setData(user.id);
        connect(action, &QAction::triggered, this, [this, user] {
            if (m_model)
                m_model->setSelectedUser(user);
        });
    }
    const auto selected = m_model->selectedUser();
    m_label = selected ? selected->email : QStringLiteral(" ");
    showLabel();
}

void MiniTovraUserPickerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showLabel();
}

void MiniTovraUserPickerView::showLabel()
{
    // The room for text is what the button's frame and menu arrow leave.
    QStyleOptionToolButton option;
    option.initFrom(m_picker);
    option.features = QStyleOptionToolButton::HasMenu;
    const QSize chrome = m_picker->style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), m_picker);
    const int room = std::max(0, m_picker->width() - chrome.width() - 16);
    m_picker->setText(literal(m_picker->fontMetrics().elidedText(m_label, Qt::ElideRight, room)));
    m_picker->setAccessibleName(m_label);
}

}  // namespace menubar
