/*
 * A 28-point tool button whose menu is built anew on each aboutToShow from its action model: Open,
 * a separator, Download, and an export submenu, each enabled by the model's flags. Offline, the
 * menu is left empty. The model is made once from the row's item and account and is owned as a
 * child. Its dialogParent is set again to the current top-level window before each opening. The
 * button paints itself: a translucent round backing and an ellipsis.
 */
#include "menubar/ui/MiniTovraRowViewActionButton.h"

#include "app/shared/ChromeArtwork.h"
#include "datalayer/GDatabaseManager.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/ui/MiniTovraRowViewActionModelButton.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace menubar {

namespace {

// Side of the ellipsis symbol, and the opacity applied to everything the button paints.
constexpr int kSymbolSide = 13;
constexpr qreal kOpacity = 0.8;

}  // namespace

MiniTovraRowViewActionButton::MiniTovraRowViewActionButton(KQProviderItem item, QString account, QWidget* parent)
    : QToolButton(parent),
      m_quickactionModel(new MiniTovraRowViewActionModelButton(std::move(item), std::move(account), this)),
      m_menu(new QMenu(this))
{
    // The enabled flags are computed only here; menuWillOpen reads them without updating them.
    m_quickactionModel->updateEnabledStates();
    m_quickactionModel->dialogParent = window();
    // A press pops the menu at once; the button has no separate click action.
    setPopupMode(QToolButton::InstantPopup);
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QString::fromLatin1(MenuBarStrings::kPerformTasks));
    setAccessibleName(QString::fromLatin1(MenuBarStrings::kPerformTasks));
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &MiniTovraRowViewActionButton::menuWillOpen);
}

QSize MiniTovraRowViewActionButton::sizeHint() const
{
    return QSize(side, side);
}

void MiniTovraRowViewActionButton::menuWillOpen()
{
    // The popover may have been re-parented or detached since the row was made.
    m_quickactionModel->dialogParent = window();
    // Emptied first so that entries never pile up across openings.
    m_menu->clear();
    // Offline, the menu that opens has no entries.
    if (!GDatabaseManager::areWeConnected())
        return;
    fillMenu();
}

void MiniTovraRowViewActionButton::fillMenu()
{
    MiniTovraRowViewActionModelButton* model = m_quickactionModel;
    QAction* open = m_menu->addAction(QString::fromLatin1(MenuBarStrings::kOpen), model,
                                      &MiniTovraRowViewActionModelButton::openItem);
    // Opening needs the same right as downloading.
    open->setEnabled(model->isDownloadPDFEnabled);
    m_menu->addSeparator();
    QAction* download = m_menu->addAction(model->downloadTitle, model, &MiniTovraRowViewActionModelButton::download);
    download->setEnabled(model->isDownloadPDFEnabled);
    QMenu* formats = m_menu->addMenu(model->exportTitle);
    // The submenu is disabled through its menu action, but its entries are still added.
    formats->menuAction()->setEnabled(model->isExportEnabled);
    for (const QuickActionsExportMenuItem& entry : std::as_const(model->exportMenuItems)) {
        QAction* action = formats->addAction(entry.title);
        action->setData(entry.mimeType);
        // The model is the context, so the connection ends when the model does. The mime type is
        // read from the action's data at trigger time.
        connect(action, &QAction::triggered, model, [action, run = entry.action] {
            const QVariant mimeType = action->data();
            // The action runs only when the data holds a string and the entry's callable is set;
            // otherwise the trigger does nothing.
            if (mimeType.typeId() == QMetaType::QString && run)
                run(mimeType.toString());
        });
    }
}

void MiniTovraRowViewActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kOpacity);
    // A light window (lightness ≥ 0.5) gets white at 0.25, otherwise 0.1; the painter's 0.8
    // opacity brings these to 0.2 and 0.08.
    const bool light = palette().color(QPalette::Window).lightnessF() >= 0.5;
    QColor backing(Qt::white);
    backing.setAlphaF(light ? 0.25 : 0.1);
    // Inset by 3 on each side: 22 by 22. A radius of 14 is larger than half of 22, so Qt limits it
    // and the shape is a circle.
    const QRectF round = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPainterPath shape;
    shape.addRoundedRect(round, 14, 14);
    painter.fillPath(shape, backing);
    const QPixmap symbol = ChromeArtwork::pixmap(QString::fromLatin1(ChromeArtwork::kEllipsis),
                                                 QSize(kSymbolSide, kSymbolSide), devicePixelRatioF(),
                                                 palette().color(QPalette::WindowText));
    // Centres the symbol: on the 28-point button the centre is 14, so the symbol's corner is at 14
    // − 6.5 = 7.5.
    const QPointF at = QRectF(rect()).center() - QPointF(kSymbolSide / 2.0, kSymbolSide / 2.0);
    painter.drawPixmap(at, symbol);
}

}  // namespace menubar
