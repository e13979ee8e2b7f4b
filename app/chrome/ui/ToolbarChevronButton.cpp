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
    tint.setAlphaF(0.8);
    setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kChevronRightTwo), tint));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(tr("More toolbar items"));
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(this);
    setMenu(menu);
    GeneralModel& general = GeneralModel::shared();
    PageContainerModel* pages = general.pageContainerModel();
    m_content = new ToolbarChevronButtonMenuContent(
        menu, general.toolbarModel(), pages->toolbarWindowWidthModel(), pages,
        pages->collectionViewPageModel()->fileDetailPageModel()->quickactionsModel());
}
