/*
 * Builds the toolbar's overflow chevron: a raised button with a slightly faded double-chevron
 * icon, whose click pops up its own menu just below its bottom-left corner. The menu's entries
 * come from a ToolbarChevronButtonMenuContent, which is wired to the shared toolbar model, the
 * window-width model, the page container and the quick-actions model, all reached through the
 * shared general model. That object refills the menu each time it is about to open.
 */
#include "app/chrome/ui/ToolbarChevronButton.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/ToolbarChevronButtonMenuContent.h"
#include "app/core/GeneralModel.h"
#include "app/shared/ChromeArtwork.h"

#include <QMenu>

ToolbarChevronButton::ToolbarChevronButton(QWidget* parent) : QToolButton(parent)
{
    QColor tint = palette().color(QPalette::ButtonText);
    // An alpha of 0.8 fades the chevron a little against the button text colour.
    tint.setAlphaF(0.8);
    setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kChevronRightTwo), tint));
    setAutoRaise(true);
    setAccessibleName(tr("More toolbar items"));
    // Opened by hand rather than as the button's menu: a menu button would draw an arrow
    // beside the chevron.
    m_menu = new QMenu(this);
    connect(this, &QToolButton::clicked, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
    GeneralModel& general = GeneralModel::shared();
    PageContainerModel* pages = general.pageContainerModel();
    // The content object takes the menu as its parent, so it is deleted with the menu, and the
    // menu is deleted with this button.
    m_content = new ToolbarChevronButtonMenuContent(
        m_menu, general.toolbarModel(), pages->toolbarWindowWidthModel(), pages,
        pages->collectionViewPageModel()->fileDetailPageModel()->quickactionsModel());
}
