/*
 * Gives the unmodified character of an X keycode from an xkbcommon keymap. The constructor either
 * reads the keymap and state of the X server's core keyboard over its own xcb connection, or
 * compiles a US keymap from rule names. Each text() call first drains that connection's XKB
 * events, so layout switches and keymap replacements reach the state before the lookup. A mutex
 * guards the shared keymap, state and connection.
 */
#include "platform/KeyboardLayout.h"

#include <QByteArray>
#include <cstdlib>
#include <xcb/xcb.h>
// The XKB protocol header names a member "explicit", a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform {

// Owns the xkbcommon handles and, for a display source, the xcb connection; firstEvent is the base
// event code the server assigned to the XKB extension.
struct KeyboardLayout::Xkb {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xcb_connection_t* connection = nullptr;
    qint32 device = -1;
    quint8 firstEvent = 0;

    ~Xkb() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        if (connection) xcb_disconnect(connection);
    }

    bool loadFromDevice() {
        // The new keymap and state are built before the current ones are released, so a failed
        // reload keeps the previous keymap in use.
        xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!fresh) return false;
        xkb_state* freshState = xkb_x11_state_new_from_device(fresh, connection, device);
        if (!freshState) {
            xkb_keymap_unref(fresh);
            return false;
        }
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        keymap = fresh;
        state = freshState;
        return true;
    }

    // Keymap replacements and group switches are announced to this connection, so the
    // keymap is read again only when it changed.
    bool connect(const QByteArray& displayName) {
        // xcb_connect returns a connection object even when it fails, which is why the error is
        // tested next and the destructor still disconnects it.
        connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
        if (xcb_connection_has_error(connection)) return false;
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent,
                                         nullptr))
            return false;
        device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device < 0 || !loadFromDevice()) return false;

        const quint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                               XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const quint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                 XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                 XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                 XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        // Only group changes: modifier changes come with every key the user types, and would
        // pile up unread between two lookups.
        const quint16 stateParts =
            XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = stateParts;
        details.stateDetails = stateParts;
        // Any error in the reply is freed without being acted on; the keymap already read stays in
        // use either way.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_xkb_select_events_aux_checked(connection, quint16(device), events, 0, 0, mapParts,
                                                          mapParts, &details));
        std::free(error);
        return true;
    }

    bool compileUs() {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return false;
        state = xkb_state_new(keymap);
        return state != nullptr;
    }
};

KeyboardLayout& KeyboardLayout::current() {
    static KeyboardLayout* const instance =
        new KeyboardLayout(qEnvironmentVariableIsEmpty("DISPLAY") ? Source::usNames : Source::display);
    return *instance;
}

KeyboardLayout::KeyboardLayout(Source wanted, const QByteArray& displayName) {
    if (wanted == Source::display) {
        auto xkb = std::make_unique<Xkb>();
        xkb->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (xkb->context && xkb->connect(displayName)) {
            xkb_ = std::move(xkb);
            source_ = Source::display;
            return;
        }
    }
    // A fresh Xkb is made, since the failed one may still hold a connection and was destroyed on
    // leaving the branch. If the US keymap fails too, xkb_ stays null and source_ stays none.
    auto xkb = std::make_unique<Xkb>();
    xkb->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (xkb->context && xkb->compileUs()) {
        xkb_ = std::move(xkb);
        source_ = Source::usNames;
    }
}

KeyboardLayout::~KeyboardLayout() = default;

void KeyboardLayout::followChanges() {
    // Only a display source has a connection; a compiled US keymap never changes.
    if (!xkb_->connection) return;
    // Polling never blocks and empties the queue, so every change announced since the last lookup
    // is applied in order.
    while (xcb_generic_event_t* event = xcb_poll_for_event(xkb_->connection)) {
        // The top bit of response_type marks an event sent by a client, so it is masked off before
        // the comparison.
        if ((event->response_type & 0x7f) == xkb_->firstEvent) {
            // Every XKB event starts with its own type after the response type.
            const quint8 xkbType = reinterpret_cast<const quint8*>(event)[1];
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
                xkb_->loadFromDevice();
            } else if (xkbType == XCB_XKB_STATE_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                // The event carries the whole state, so modifiers are applied too, even though
                // only group changes were selected.
                xkb_state_update_mask(xkb_->state, change->baseMods, change->latchedMods, change->lockedMods,
                                      xkb_layout_index_t(change->baseGroup), xkb_layout_index_t(change->latchedGroup),
                                      change->lockedGroup);
            }
        }
        std::free(event);
    }
}

QString KeyboardLayout::text(quint32 keycode) {
    std::lock_guard lock(mutex_);
    if (!xkb_) return {};
    followChanges();
    // A keycode outside the keymap's range has no key to look up.
    if (keycode < xkb_keymap_min_keycode(xkb_->keymap) || keycode > xkb_keymap_max_keycode(xkb_->keymap))
        return {};
    const xkb_layout_index_t group = xkb_state_key_get_layout(xkb_->state, keycode);
    if (group == XKB_LAYOUT_INVALID) return {};
    const xkb_keysym_t* symbols = nullptr;
    // Level 0 of the active layout is the base level: the character without Shift or other level
    // modifiers.
    if (xkb_keymap_key_get_syms_by_level(xkb_->keymap, keycode, group, 0, &symbols) < 1) return {};
    const char32_t character = xkb_keysym_to_utf32(symbols[0]);
    // C0 controls, DEL and the C1 range 0x80 to 0x9f give no text; a keysym with no Unicode
    // character maps to 0.
    if (character == 0 || character < 0x20 || (character >= 0x7f && character < 0xa0)) return {};
    return QString::fromUcs4(&character, 1);
}

}  // namespace platform
