/*
 * Builds the back and forward pair, each a button with a delayed history menu. Clicks step through
 * the current coordinator, and a menu entry jumps straight to a stack entry through the general
 * model. Both menus are cleared and filled on aboutToShow: the back menu from the general model's
 * backward stack, the forward menu from the part of the coordinator's stack after the current
 * entry. Enabled states are re-read from the toolbar model on each of its changes.
 */
#include "app/chrome/ui/ToolbarNavigationButtons.h"

#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/core/StackForNavigationMenu.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/CoordinatorModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

// QT_TRANSLATE_NOOP only marks the text for extraction. The text is translated when used, under
// the same context.
const char* const historyHelp = QT_TRANSLATE_NOOP("ToolbarNavigationButtons", "See folders you viewed previously");

QToolButton* makeButton(const char* symbol, QMenu* menu, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // The icon is tinted with the parent's button-text colour.
    button->setIcon(ChromeArtwork::icon(QString::fromLatin1(symbol), parent->palette().color(QPalette::ButtonText)));
    button->setAutoRaise(true);
    button->setMenu(menu);
    // A click moves one step; pressing and holding opens the history.
    button->setPopupMode(QToolButton::DelayedPopup);
    const QString help = QCoreApplication::translate("ToolbarNavigationButtons", historyHelp);
    button->setToolTip(help);
    button->setAccessibleDescription(help);
    return button;
}

void addRow(QMenu* menu, const StackForNavigationMenu& row)
{
    // The identifier is stored as the action's data and captured for the jump. The name is
    // flattened to one line first.
    QAction* item = menu->addAction(ToolbarNavigationButtons::menuTitle(row.name));
    item->setData(row.identifier);
    if (!row.image.isNull())
        item->setIcon(row.image);
    // Triggering an entry jumps through the general model to that identifier instead of stepping
    // once.
    QObject::connect(item, &QAction::triggered, menu, [identifier = row.identifier] {
        GeneralModel::shared().goToNavigationStack(identifier);
    });
}

}  // namespace

ToolbarNavigationButtons::ToolbarNavigationButtons(ToolbarModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_backMenu(new QMenu(QStringLiteral("0"), this)),
      m_forwardMenu(new QMenu(QStringLiteral("1"), this))
{
    m_back = makeButton(ChromeArtwork::kChevronLeft, m_backMenu, this);
    m_forward = makeButton(ChromeArtwork::kChevronRight, m_forwardMenu, this);
    m_back->setAccessibleName(tr("Back"));
    m_forward->setAccessibleName(tr("Forward"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_back);
    layout->addWidget(m_forward);
    // The width is fixed at 70 pixels for both buttons and their 2-pixel gap.
    setFixedWidth(fixedWidth);

    // A click does nothing while there is no current coordinator.
    connect(m_back, &QToolButton::clicked, this, [] {
        if (const auto coordinator = GeneralModel::shared().currentCoordinator())
            coordinator->goBack();
    });
    connect(m_forward, &QToolButton::clicked, this, [] {
        if (const auto coordinator = GeneralModel::shared().currentCoordinator())
            coordinator->goForward();
    });
    connect(m_backMenu, &QMenu::aboutToShow, this, &ToolbarNavigationButtons::fillBackMenu);
    connect(m_forwardMenu, &QMenu::aboutToShow, this, &ToolbarNavigationButtons::fillForwardMenu);
    // The enabled states refresh on every toolbar-model change, and once now for the starting
    // state.
    connect(m_model, &platform::ObservableModel::changed, this, &ToolbarNavigationButtons::update);
    update();
}

QString ToolbarNavigationButtons::menuTitle(const QString& name)
{
    QString line = name;
    // A tab would split off a shortcut column, a line break a second line.
    for (QChar& c : line) {
        // Tab, line feed and carriage return each become a space, so "A\tB" reads "A B".
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    // The cleaned name goes through the navigation row's own menuTitle, with an empty identifier
    // and no icon.
    return StackForNavigationMenu{QString(), line, QIcon()}.menuTitle();
}

void ToolbarNavigationButtons::update()
{
    m_back->setEnabled(!m_model->isBackButtonDisabled);
    m_forward->setEnabled(!m_model->isForwardButtonDisabled);
}

void ToolbarNavigationButtons::fillBackMenu()
{
    // The menu is cleared first so that entries from earlier openings do not pile up.
    m_backMenu->clear();
    // The backward stack is copied, so later changes cannot disturb the loop.
    const QList<StackForNavigationMenu> rows = GeneralModel::shared().backwardNavigationStack();
    // The folder just left first, the oldest last.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        addRow(m_backMenu, *row);
}

void ToolbarNavigationButtons::fillForwardMenu()
{
    // The forward menu is cleared on every opening, even when there is no coordinator and it stays
    // empty.
    m_forwardMenu->clear();
    const auto coordinator = GeneralModel::shared().currentCoordinator();
    if (!coordinator)
        return;
    const QStringList& stack = coordinator->currentNavigationStack;
    qsizetype later = stack.size();
    // later counts the entries from the current one to the end; when there is no current entry it
    // counts the whole stack.
    if (coordinator->currentStack) {
        const qsizetype position = stack.indexOf(*coordinator->currentStack);
        // An identifier that is not found gives -1, which the max turns into 0. For example, a
        // stack [a, b, c, d] with b current gives 4 - 1 = 3.
        later = stack.size() - std::max<qsizetype>(position, 0);
    }
    // The entries after the current one, nearest first; none for an empty or stale stack.
    const qsizetype count = later - 1;
    // Continuing the example, count is 2, so the menu lists c then d. An empty stack gives -1 and
    // no entries.
    if (count <= 0)
        return;
    for (const QString& identifier : stack.mid(stack.size() - count))
        addRow(m_forwardMenu, {identifier, coordinator->folderName(identifier), coordinator->folderIcon(identifier)});
}
