// Another program for drag-and-drop tests: a drop target, spoken to in plain XDND, that asks
// for the dropped "text/uri-list" and says it is finished at once, without waiting for the
// answer, as some file managers do. It prints "ready <x> <y>" with its window's centre once
// mapped, "dropped" when the drop comes, then "got <bytes>" with the size of the answer (or
// "got none") and quits.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_connection_t* connection = nullptr;

xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void say(const std::string& line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

void sendClientMessage(xcb_window_t to, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace

int main()
{
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t aware = atom("XdndAware"), position = atom("XdndPosition"),
                     status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
                     selection = atom("XdndSelection"), copy = atom("XdndActionCopy"),
                     uriList = atom("text/uri-list"), property = atom("DT_DROPPED");

    const std::int16_t x = 1000, y = 100;
    const std::uint16_t size = 240;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, size, size, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t version = 5;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, aware, XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    say("ready " + std::to_string(x + size / 2) + ' ' + std::to_string(y + size / 2));

    xcb_window_t source = XCB_NONE;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            source = message->data.data32[0];
            if (message->type == position) {
                sendClientMessage(source, status, {window, 1, 0, 0, copy});
            } else if (message->type == drop) {
                say("dropped");
                // The request first, then the word that the drop is over, before any answer.
                xcb_convert_selection(connection, window, selection, uriList, property, message->data.data32[2]);
                sendClientMessage(source, finished, {window, 1, copy, 0, 0});
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->property == XCB_ATOM_NONE) {
                say("got none");
            } else {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr);
                say("got " + std::to_string(reply ? xcb_get_property_value_length(reply) : 0));
                std::free(reply);
            }
            std::free(event);
            break;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
