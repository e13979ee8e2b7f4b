/*
 * Tracks the system tray's foreground colour on a private XCB connection. The constructor
 * connects, interns the atoms, listens on the root window and on the socket, then looks for the
 * tray. findTray asks who owns the per-screen tray selection, listens on that window and reads its
 * colours; readEvents drains pending events and calls findTray or readColours. Only readColours
 * sets m_foreground and emits changed, and only when the value differs.
 */
#include "platform/SystemTrayColors.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

SystemTrayColors::SystemTrayColors(const QByteArray& displayName, QObject* parent) : QObject(parent)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    // xcb_connect returns a connection object even when it fails, so that object is checked and
    // freed; m_connection then stays null, no notifier exists and foreground stays absent.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the screen xcb_connect reported; the selection name below uses the same number,
    // "_NET_SYSTEM_TRAY_S1" for screen 1.
    for (int i = 0; i < screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_selection = internAtom(m_connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    m_colours = internAtom(m_connection, "_NET_SYSTEM_TRAY_COLORS");
    m_manager = internAtom(m_connection, "MANAGER");
    // A tray that starts later announces itself to the root window.
    const quint32 rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SystemTrayColors::readEvents);
    findTray();
}

SystemTrayColors::~SystemTrayColors()
{
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void SystemTrayColors::findTray()
{
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    // No owner, or a failed reply, leaves m_tray as XCB_NONE, so readColours reports no colour.
    m_tray = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (m_tray != XCB_NONE) {
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_tray, XCB_CW_EVENT_MASK, &mask);
    }
    // Sends the event-mask request even when no request with a reply follows it.
    xcb_flush(m_connection);
    readColours();
}

void SystemTrayColors::readColours()
{
    std::optional<quint32> foreground;
    if (m_tray != XCB_NONE) {
        // Twelve cardinals, 16 bits a channel: normal, error, warning, success.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_tray, m_colours, XCB_ATOM_CARDINAL, 0, 12), nullptr);
        // Only a 32-bit property with all twelve values is used; anything else reads as no colour.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
            // Each channel keeps its high byte: red 0xFFFF, green 0x8000 and blue 0x0000 give
            // 0xFF8000.
            foreground = ((values[0] >> 8) & 0xff) << 16 | ((values[1] >> 8) & 0xff) << 8 | ((values[2] >> 8) & 0xff);
        }
        std::free(reply);
    }
    // Comparing the optionals means a vanished tray turns a colour into absent and emits, while an
    // unchanged read emits nothing.
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    emit changed();
}

void SystemTrayColors::readEvents()
{
    bool trayChanged = false;
    bool coloursChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit of response_type marks an event sent by another client, as the tray's
        // MANAGER announcement is, so it is masked off.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE:
            trayChanged |= reinterpret_cast<xcb_client_message_event_t*>(event)->type == m_manager;
            break;
        case XCB_DESTROY_NOTIFY:
            // When the current tray window is destroyed, findTray then finds the next owner or
            // none.
            trayChanged |= reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_tray;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            coloursChanged |= property->window == m_tray && property->atom == m_colours;
            break;
        }
        default: break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        // The server went away: nothing more will arrive, and the descriptor would stay readable.
        m_notifier->setEnabled(false);
        return;
    }
    // findTray rereads the colours itself, so a tray change needs no separate colour read.
    if (trayChanged)
        findTray();
    else if (coloursChanged)
        readColours();
}

}  // namespace platform
