/*
 * Builds the main window's single toolbar row and keeps two of its parts placed by hand as sizes
 * change. apply creates each item from left to right and ties it to a condition through
 * HiddenModifier, and some items also through DisabledModifier. Those conditions read
 * toolbar-model flags and the window-width model's folds. apply also gives the width model a
 * function that reads this window's own width. It then creates a ToolbarModifier parented to the
 * sidebar, which filters events from the row, the middle spacer and the sidebar. Resizes and moves
 * of the row or the spacer re-centre the principal item, and sidebar resizes, shows and hides
 * resize or hide the section above it.
 */
#include "app/chrome/ui/ToolbarModifier.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/DisabledModifier.h"
#include "app/chrome/ui/HiddenModifier.h"
#include "app/chrome/ui/SettingsButton.h"
#include "app/chrome/ui/SideBar.h"
#include "app/chrome/ui/ToolbarAddDocument.h"
#include "app/chrome/ui/ToolbarChevronButton.h"
#include "app/chrome/ui/ToolbarInfoButton.h"
#include "app/chrome/ui/ToolbarMoreButton.h"
#include "app/chrome/ui/ToolbarNavigationButtons.h"
#include "app/chrome/ui/ToolbarSearchView.h"
#include "app/chrome/ui/ToolbarSidebarButton.h"
#include "app/chrome/ui/ToolbarSignoutButton.h"
#include "app/chrome/ui/ToolbarSortView.h"
#include "app/chrome/ui/ViewStyleOptionButton.h"
#include "app/core/GeneralModel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <algorithm>

namespace {

// Room a few items keep before them, so that the groups read apart.
constexpr int leadingInset = 24;

// `item` behind a leading inset that comes and goes with it.
QWidget* inset(QWidget* item, QWidget* parent)
{
    // The box goes into the layout, and the item becomes the box's child. Hiding or disabling the
    // box therefore takes the inset along with the item.
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(leadingInset, 0, 0, 0);
    layout->addWidget(item);
    return box;
}

}  // namespace

QToolBar* ToolbarModifier::apply(QMainWindow* window, ContentView* content, QWidget* principalItem, QAction* settings)
{
    GeneralModel& general = GeneralModel::shared();
    ToolbarModel* model = general.toolbarModel();
    PageContainerModel* pages = general.pageContainerModel();
    ToolbarWindowWidthModel* widths = pages->toolbarWindowWidthModel();
    // This window's width, whatever window is active.
    widths->keyWindowWidth = [window = QPointer<QMainWindow>(window)] { return window ? double(window->width()) : 0.0; };

    // The toolbar stays put: it cannot be moved, floated or switched off from a context menu, and
    // its toggle action is hidden.
    auto* toolbar = new QToolBar(QObject::tr("Toolbar"), window);
    toolbar->setObjectName(QStringLiteral("mainToolBar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->toggleViewAction()->setVisible(false);

    auto* row = new QWidget(toolbar);
    row->setObjectName(QStringLiteral("toolbarRow"));
    auto* layout = new QHBoxLayout(row);
    // The row has only a 4-pixel trailing margin and no leading margin, so the sidebar section
    // starts at the row's left edge.
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(6);

    // Above the sidebar: its own two items, at the column's trailing edge.
    auto* sidebarSection = new QWidget(row);
    sidebarSection->setObjectName(QStringLiteral("sidebarToolbarItems"));
    auto* sidebarLayout = new QHBoxLayout(sidebarSection);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes both buttons to the section's trailing edge. updateSidebarSection keeps
    // that edge level with the sidebar's right side.
    sidebarLayout->addStretch(1);
    sidebarLayout->addWidget(new SettingsButton(settings, sidebarSection));
    sidebarLayout->addWidget(new ToolbarAddDocument(sidebarSection));
    layout->addWidget(sidebarSection);

    // Leading group.
    auto* sidebarButton = new ToolbarSidebarButton(row);
    // Each condition reads only the objects listed after it: the toolbar model's flag, where there
    // is one, and this item's fold in the width model.
    HiddenModifier::follow(sidebarButton, [widths] { return !widths->sidebarOptionButton->isVisible(); },
                           {widths->sidebarOptionButton});
    layout->addWidget(sidebarButton);
    auto* navigation = new ToolbarNavigationButtons(model, row);
    HiddenModifier::follow(
        navigation, [model, widths] { return model->isBackButtonVisible && !widths->navigationOptionButton->isVisible(); },
        {model, widths->navigationOptionButton});
    layout->addWidget(navigation);

    // Principal item: laid over the free middle of the row and centred in the window, as a
    // layout would centre it between two groups of different widths instead.
    auto* middle = new QWidget(row);
    middle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The principal item is a child of the row but sits outside its layout, so placePrincipalItem
    // sets its geometry directly. This spacer marks the free space it may use.
    layout->addWidget(middle);
    if (principalItem)
        principalItem->setParent(row);

    // Trailing group.
    auto* viewStyle = new ViewStyleOptionButton(model, widths, row);
    HiddenModifier::follow(
        viewStyle, [model, widths] { return model->isViewTypeVisible && !widths->viewOptionButton->isVisible(); },
        {model, widths->viewOptionButton});
    layout->addWidget(viewStyle);

    auto* sort = new ToolbarSortView(pages->collectionViewPageModel(), row);
    // The sort view is boxed behind the inset, and both follow calls act on the box, so the
    // 24-pixel gap hides and disables together with it.
    QWidget* sortItem = inset(sort, row);
    HiddenModifier::follow(
        sortItem, [model, widths] { return model->isSortingButtonVisible && !widths->sortOptionButton->isVisible(); },
        {model, widths->sortOptionButton});
    // The disabled state follows its own flag, separately from visibility, so a shown item can
    // still be greyed out.
    DisabledModifier::follow(sortItem, [model] { return model->isSortingButtonDisabled; }, {model});
    layout->addWidget(sortItem);

    auto* more = new ToolbarMoreButton(pages->collectionViewPageModel()->fileDetailPageModel()->quickactionsModel(), row);
    HiddenModifier::follow(
        more, [model, widths] { return model->isMoreButtonVisible && !widths->moreOptionButton->isVisible(); },
        {model, widths->moreOptionButton});
    DisabledModifier::follow(more, [model] { return model->isMoreButtonDisabled; }, {model});
    layout->addWidget(more);

    // The info button gets the same inset box, and its conditions also act on the box.
    QWidget* infoItem = inset(new ToolbarInfoButton(pages, row), row);
    HiddenModifier::follow(
        infoItem, [model, widths] { return model->isToogleRightSidebarVisible && !widths->infoOptionButton->isVisible(); },
        {model, widths->infoOptionButton});
    layout->addWidget(infoItem);

    auto* search = new ToolbarSearchView(general.searchModel(), widths, row);
    HiddenModifier::follow(
        search, [model, widths] { return model->isSearchFieldVisible && !widths->searchOptionButton->isVisible(); },
        {model, widths->searchOptionButton});
    layout->addWidget(search);

    auto* account = new ToolbarSignoutButton(row);
    HiddenModifier::follow(
        account, [model, widths] { return model->isPersonButtonVisible && !widths->signoutOptionButton->isVisible(); },
        {model, widths->signoutOptionButton});
    layout->addWidget(account);

    auto* chevron = new ToolbarChevronButton(row);
    // The chevron's condition reads only the width model, with no toolbar-model flag.
    HiddenModifier::follow(chevron, [widths] { return widths->chevronButton->isVisible(); }, {widths->chevronButton});
    layout->addWidget(chevron);

    toolbar->addWidget(row);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    // The modifier is created after the row is filled, so its first placements see the final set
    // of items. Its constructor starts watching the sidebar.
    auto* modifier = new ToolbarModifier(toolbar, content, sidebarSection);
    modifier->m_row = row;
    modifier->m_principalItem = principalItem;
    modifier->m_trailingStart = middle;
    // These filters re-centre the principal item whenever the row or the spacer is resized or
    // moved.
    row->installEventFilter(modifier);
    middle->installEventFilter(modifier);
    if (principalItem)
        principalItem->show();
    // Both placements run once now, so that the section and the item are set before any watched
    // event arrives.
    modifier->updateSidebarSection();
    modifier->placePrincipalItem();
    return toolbar;
}

// The modifier is parented to the sidebar and is deleted with it, which is why m_sideBar can stay
// a plain pointer.
ToolbarModifier::ToolbarModifier(QToolBar* toolbar, ContentView* content, QWidget* sidebarSection)
    : QObject(content->sideBar()), m_toolbar(toolbar), m_sideBar(content->sideBar()), m_sidebarSection(sidebarSection)
{
    m_sideBar->installEventFilter(this);
}

bool ToolbarModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Events from the row or the spacer only trigger a new placement. They are passed on and never
    // consumed.
    if ((watched == m_row || watched == m_trailingStart) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placePrincipalItem();
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_sideBar) {
        const QEvent::Type type = event->type();
        // Show and Hide matter as well as Resize, because collapsing the sidebar must hide the
        // section above it.
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            updateSidebarSection();
    }
    return QObject::eventFilter(watched, event);
}

void ToolbarModifier::updateSidebarSection()
{
    // The sidebar's items stand above its column and go with it when it collapses.
    if (!m_toolbar || !m_sidebarSection)
        return;
    // isHidden reads the sidebar's own hidden flag, which holds even while the window itself is
    // not yet shown.
    const bool shown = !m_sideBar->isHidden();
    // setVisible is called only when the section's state differs from the sidebar's.
    if (m_sidebarSection->isHidden() == shown)
        m_sidebarSection->setVisible(shown);
    if (!shown)
        return;
    // This is the row's left edge in window coordinates. The section starts there, so that offset
    // is taken off the sidebar's width.
    const int offset = m_sidebarSection->parentWidget()->mapTo(m_toolbar->window(), QPoint()).x();
    const int width = m_sideBar->width() - std::max(0, offset);
    // The width never drops below the section's minimum hint, so the two buttons stay whole. For
    // example, a 220-pixel sidebar and a row at x = 10 give 210.
    m_sidebarSection->setFixedWidth(std::max(width, m_sidebarSection->minimumSizeHint().width()));
}

void ToolbarModifier::placePrincipalItem()
{
    if (!m_row || !m_principalItem || !m_trailingStart)
        return;
    // The item's size is its size hint, grown to at least its minimum size.
    const QSize size = m_principalItem->sizeHint().expandedTo(m_principalItem->minimumSize());
    // This gives the window's centre in row coordinates. For example, a 1000-pixel window with the
    // row at x = 10 gives 490.
    const int windowCentre = m_row->window()->width() / 2 - m_row->mapTo(m_row->window(), QPoint()).x();
    // Between the free middle's edges when the window's centre leaves no room there.
    const QRect free = m_trailingStart->geometry();
    // The item is centred on that point, then clamped to the spacer's geometry: from its left edge
    // up to the spot where the item ends at the right edge. If the item is wider than the spacer,
    // the max keeps the bounds ordered and pins it left. For example, with a spacer spanning 300
    // to 599 and an item 200 wide, a centre of 490 gives 390, and a centre of 560 gives 400.
    const int x = std::clamp(windowCentre - size.width() / 2, free.left(), std::max(free.left(), free.right() + 1 - size.width()));
    // The item is centred vertically in the row.
    m_principalItem->setGeometry(QRect(QPoint(x, (m_row->height() - size.height()) / 2), size));
    // Raising the item draws it above any layout widgets it overlaps.
    m_principalItem->raise();
}
