#include "menubar/quicksearch/DTQWindow.h"

#include "menubar/quicksearch/DTQuickSearchContentView.h"
#include "menubar/quicksearch/VisualEffectBackground.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

xcb_screen_t* screenOfNumber(xcb_connection_t* connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}

int defaultScreenNumber()
{
    // ":1.2" names screen 2 of display 1; without a dot it is screen 0.
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon);
    return dot > 0 ? display.mid(dot + 1).toInt() : 0;
}

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
bool hasCompositingManager()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) return false;
    const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber()));
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}

// On every desktop from the start: the window manager reads this when it first maps the window.
void putOnAllDesktopsBeforeMapping(WId window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

// Once mapped, the window manager owns _NET_WM_STATE: it is asked, not written.
void askToStick(WId window)
{
    xcb_connection_t* connection = x11Connection();
    xcb_screen_t* screen = connection ? screenOfNumber(connection, defaultScreenNumber()) : nullptr;
    if (!screen) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = atom(connection, "_NET_WM_STATE_STICKY");
    message.data.data32[3] = 1;  // from an application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace

DTQWindow::DTQWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Closing hides; the manager brings the same panel back.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_composited = hasCompositingManager();
    if (m_composited) setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DTQWindow::setContentView(DTQuickSearchContentView* content)
{
    content->background()->setTranslucent(m_composited);
    layout()->addWidget(content);
    adjustSize();
}

void DTQWindow::centerOnScreenUnderPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    adjustSize();
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void DTQWindow::present()
{
    if (!m_wasMapped) putOnAllDesktopsBeforeMapping(winId());
    forgetWindowsShownBefore();
    // Our tool windows (the popover) that had the activation or were shown and not yet on the
    // screen, their activation still to come.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == this || !top->isVisible() || top->windowType() != Qt::Tool) continue;
        const bool exposed = top->windowHandle() && top->windowHandle()->isExposed();
        if (top != QApplication::activeWindow() && exposed) continue;
        top->installEventFilter(this);
        m_shownBeforePresent.append(top);
    }
    show();
    raise();
    activateWindow();
    if (!m_wasMapped) askToStick(winId());
    m_wasMapped = true;
}

bool DTQWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Shown anew, it is the user's: the activation it takes then is no hand-back.
    if (event->type() == QEvent::Show && m_shownBeforePresent.removeAll(watched) > 0) watched->removeEventFilter(this);
    return QWidget::eventFilter(watched, event);
}

void DTQWindow::forgetWindowsShownBefore()
{
    for (const QPointer<QWidget>& window : std::as_const(m_shownBeforePresent))
        if (window) window->removeEventFilter(this);
    m_shownBeforePresent.clear();
}

void DTQWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible()) return;
    // An activation that the popover asked for before the panel came may reach it only now,
    // even as it hides: the panel takes the activation back, once.
    QWidget* active = QApplication::activeWindow();
    if (active && m_shownBeforePresent.contains(active)) {
        forgetWindowsShownBefore();
        raise();
        activateWindow();
        return;
    }
    // Another window took the activation: the panel goes away, nothing else happens.
    close();
}

void DTQWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_composited) return;
    // Without a compositor the panel cannot be see-through: its corners are cut instead.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), VisualEffectBackground::cornerRadius, VisualEffectBackground::cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void DTQWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // On X11 Qt's system move leaves the panel where it is under openbox, and Qt holds back the
    // pointer's moves meanwhile, so there the panel follows the pointer itself; elsewhere the
    // compositor moves it, or refuses and we do.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && windowHandle() &&
        windowHandle()->startSystemMove())
        return;
    m_manualMoveOffset = event->globalPosition().toPoint() - pos();
}

void DTQWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_manualMoveOffset || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - *m_manualMoveOffset);
}

void DTQWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualMoveOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
