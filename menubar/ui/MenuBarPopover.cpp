#include "menubar/ui/MenuBarPopover.h"

#include "menubar/ContentViewModel.h"
#include "menubar/ui/ContentView.h"
#include "menubar/ui/MenuBarPopoverAttached.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace menubar {

MenuBarPopover::MenuBarPopover(ContentViewModel* model, QObject* parent)
    : QObject(parent), m_menuBarPopoverAttached(new MenuBarPopoverAttached(this))
{
    m_popover = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    m_popover->setObjectName("menuBarPopover");
    m_popover->setAttribute(Qt::WA_DeleteOnClose, false);
    m_popover->resize(initialWidth, 1);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(0, 0, 0, 0);
    m_contentView = new ContentView(model ? model : &ContentViewModel::shared(), m_menuBarPopoverAttached, 0,
                                    m_popover);
    layout->addWidget(m_contentView);
    connect(m_contentView, &ContentView::backgroundPressed, this, &MenuBarPopover::startMove);
    connect(m_contentView, &ContentView::closeRequested, this, &MenuBarPopover::close);
    m_popover->installEventFilter(this);
    m_contentView->installEventFilter(this);
    setUpPopover();
}

MenuBarPopover::~MenuBarPopover()
{
    delete m_popover;
}

void MenuBarPopover::setUpPopover()
{
    // Follows the root view: its fixed width plus margins, its content's height.
    m_popover->layout()->setSizeConstraint(QLayout::SetFixedSize);
    resizeToContent();
}

void MenuBarPopover::resizeToContent()
{
    m_popover->layout()->activate();
    // A view with nothing laid out keeps the size it had.
    if (m_contentView->sizeHint().isEmpty())
        return;
    m_popover->adjustSize();
}

bool MenuBarPopover::isShown() const
{
    return m_popover->isVisible();
}

void MenuBarPopover::togglePopover()
{
    if (!statusBarItem)
        return;
    if (isShown()) {
        close();
        return;
    }
    // The click on the icon took the activation away and closed it already.
    const int sameClickMs = m_autoHiddenOnIcon ? toggleAfterHideOnIconMs : toggleAfterHideMs;
    if (m_sinceAutoHide.isValid() && m_sinceAutoHide.elapsed() < sameClickMs) {
        m_sinceAutoHide.invalidate();
        return;
    }
    resizeToContent();
    // Status notifier hosts tell nothing of where the icon is: the pointer is on it as it is
    // clicked, and only then.
    const QRect icon = statusBarItem->geometry();
    m_anchor = icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1));
    place();
    ++m_showings;
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

void MenuBarPopover::close()
{
    m_popover->hide();
}

void MenuBarPopover::place()
{
    QScreen* screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), m_popover->size());
    const QSize size = m_popover->size();
    QPoint position(m_anchor.center().x() - size.width() / 2, m_anchor.bottom() + 1);
    // A panel at the bottom: above the icon.
    if (m_anchor.center().y() > area.center().y())
        position.setY(m_anchor.top() - size.height());
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    moveBy(position);
}

void MenuBarPopover::moveBy(const QPoint& position)
{
    // Our own placing is no drag.
    m_placing = true;
    m_popover->move(position);
    m_placing = false;
}

void MenuBarPopover::startMove(QPoint globalPosition)
{
    // Moved by us, following the pointer: the window manager's own move (startSystemMove)
    // was seen taking the request and then not following the pointer.
    m_manualMove = true;
    m_manualOffset = globalPosition - m_popover->pos();
    m_contentView->grabMouse();
}

void MenuBarPopover::windowDidMove()
{
    // Only the user's drag detaches it: a window manager reports moves of its own as it frames
    // a window shown at a new place.
    if (m_placing || !m_manualMove || !m_popover->isVisible())
        return;
    m_menuBarPopoverAttached->setIsDetached(true);
}

void MenuBarPopover::windowDidResize()
{
    // Attached, it grows and shrinks from the side of what it opened at, kept whole on the screen.
    if (m_popover->isVisible() && !m_menuBarPopoverAttached->isDetached() && !m_manualMove)
        place();
}

void MenuBarPopover::activationLost()
{
    if (!m_popover->isVisible() || m_menuBarPopoverAttached->isDetached())
        return;
    // Our own menus and dialogs keep it open; another program's window closes it.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QWidget* active = QApplication::activeWindow();
    if (active && (active == m_popover || m_popover->isAncestorOf(active)))
        return;
    m_popover->hide();
    // Status notifier hosts tell nothing of where the icon is: the short window only.
    const QRect icon = statusBarItem ? statusBarItem->geometry() : QRect();
    m_autoHiddenOnIcon = icon.isValid() && icon.contains(QCursor::pos());
    m_sinceAutoHide.start();
}

void MenuBarPopover::popoverDidClose()
{
    if (m_manualMove)
        m_contentView->releaseMouse();
    m_manualMove = false;
    m_menuBarPopoverAttached->setIsDetached(false);
}

bool MenuBarPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover) {
        switch (event->type()) {
        case QEvent::Move: windowDidMove(); break;
        case QEvent::Resize: windowDidResize(); break;
        case QEvent::Hide: popoverDidClose(); break;
        case QEvent::WindowDeactivate:
            // The new active window is known one turn later; a deactivation of an earlier
            // showing (its hide) says nothing about this one.
            QTimer::singleShot(0, this, [this, showing = m_showings] {
                if (showing == m_showings)
                    activationLost();
            });
            break;
        case QEvent::KeyPress:
            // Attached or detached, as a transient popover closes on the cancel key.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                close();
                return true;
            }
            break;
        default: break;
        }
    }
    if (m_manualMove && watched == m_contentView) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton)
                m_popover->move(mouse->globalPosition().toPoint() - m_manualOffset);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_manualMove = false;
            m_contentView->releaseMouse();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace menubar
