/*
 * Registers global hot keys as passive key grabs on the root window of its own XCB connection, and
 * reports their presses through the handler. The constructor connects and finds which modifier bit
 * Num Lock sets. registerHotKey grabs each key once for every combination of Caps Lock and Num
 * Lock, and records it in grabs_ under a new reference. The socket notifier, and a queued call
 * after each registration, drain the events into handleKey. handleKey matches a press to its grab
 * and uses each grab's held flag and release time to filter out auto-repeat.
 */
#include "platform/X11GlobalHotKeys.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;
// The status returned for a key code or modifier set that cannot be grabbed, and for an unknown
// reference.
constexpr int kBadValue = 2;
// The eight core modifier bits of an X key state; higher state bits, such as those for mouse
// buttons, are never part of a hot key.
constexpr quint32 kModifierBits = 0xff;

// The modifier bit that Num Lock sets, found through the server's modifier and keyboard maps.
quint32 findNumLockMask(xcb_connection_t* connection, quint32 minKeycode, quint32 maxKeycode) {
    // XCB allocates both replies and they are freed with std::free below. Either reply is null
    // when its request fails, and the mask then stays 0. The keysym table holds
    // keysyms_per_keycode entries for each key code, counting from minKeycode.
    xcb_get_keyboard_mapping_reply_t* keyboard = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, xcb_keycode_t(minKeycode), quint8(maxKeycode - minKeycode + 1)),
        nullptr);
    xcb_get_modifier_mapping_reply_t* modifiers =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    quint32 mask = 0;
    if (keyboard && modifiers) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
        const int perKeycode = keyboard->keysyms_per_keycode;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
        const int perModifier = modifiers->keycodes_per_modifier;
        // The modifier map has eight rows, one per modifier bit, each holding
        // keycodes_per_modifier key codes. The first row with a key that produces Num Lock at any
        // level gives the mask: a match in row 4 yields 1 << 4 = 0x10. With no match the result is
        // 0, and Num Lock is treated as absent.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int k = 0; k < perModifier && !mask; ++k) {
                const quint32 keycode = keycodes[modifier * perModifier + k];
                // Unused slots in the map hold 0, which is below any valid key code, so this check
                // skips them.
                if (keycode < minKeycode || keycode > maxKeycode) continue;
                for (int level = 0; level < perKeycode; ++level) {
                    if (keysyms[(keycode - minKeycode) * perKeycode + level] == kNumLockKeysym) {
                        mask = 1u << modifier;
                        break;
                    }
                }
            }
        }
    }
    std::free(keyboard);
    std::free(modifiers);
    return mask;
}

}  // namespace

X11GlobalHotKeys::X11GlobalHotKeys(const QByteArray& displayName) {
    // An empty name passes null, so XCB reads the display from DISPLAY. xcb_connect returns a
    // connection object even when it fails, and that object must still be released. connection_
    // then stays null and no notifier is made, which registerHotKey, ungrab and readEvents check
    // first.
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Grabs go on the root window of the first screen the server lists.
    root_ = xcb_setup_roots_iterator(setup).data->root;
    // This key code range bounds both the keyboard mapping request and the codes registerHotKey
    // accepts.
    minKeycode_ = setup->min_keycode;
    maxKeycode_ = setup->max_keycode;
    numLockMask_ = findNumLockMask(connection_, minKeycode_, maxKeycode_);

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    // The notifier is the lambda's context, so the connection is dropped when the notifier is
    // destroyed. An activation reads new data from the socket as well as events already queued.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(false); });
}

X11GlobalHotKeys::~X11GlobalHotKeys() {
    // The notifier goes first, so it stops watching the descriptor before the connection closes
    // it.
    notifier_.reset();
    // Closing the connection releases every grab it holds.
    if (connection_) xcb_disconnect(connection_);
}

// index runs from 0 to 3. Entries 2 and 3 add the Num Lock bit, so with no Num Lock mask they
// would repeat 0 and 1; callers therefore stop at 2 in that case.
quint32 X11GlobalHotKeys::lockVariants(int index) const {
    const quint32 lock = XCB_MOD_MASK_LOCK;
    const quint32 variants[] = {0, lock, numLockMask_, lock | numLockMask_};
    return variants[index];
}

GlobalHotKeys::Registration X11GlobalHotKeys::registerHotKey(quint32 keycode, quint32 modifiers, quint32 signature,
                                                             quint32 id) {
    if (!connection_) return {kUnavailable, 0};
    // The lock bits are added by the grab variants and removed from presses. A hot key that
    // included them could never match, so such a set is refused, as is a code outside the server's
    // range or a bit above the eight modifiers.
    if (keycode < minKeycode_ || keycode > maxKeycode_ || (modifiers & ~kModifierBits) ||
        (modifiers & (XCB_MOD_MASK_LOCK | numLockMask_)))
        return {kBadValue, 0};
    // Only a key code and modifier set already in grabs_ counts as a duplicate here. A grab held
    // by another program is refused by the server instead.
    for (const auto& [reference, grab] : grabs_) {
        if (grab.keycode == keycode && grab.modifiers == modifiers) return {kAlreadyRegistered, 0};
    }

    // The key is grabbed with every state of Caps Lock and Num Lock, so neither stops a press.
    const int variantCount = numLockMask_ ? 4 : 2;
    xcb_void_cookie_t cookies[4];
    // Every variant is sent before any of them is checked.
    for (int i = 0; i < variantCount; ++i) {
        cookies[i] = xcb_grab_key_checked(connection_, 0, root_, quint16(modifiers | lockVariants(i)),
                                          xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    int status = 0;
    bool granted[4] = {};
    for (int i = 0; i < variantCount; ++i) {
        xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i]);
        granted[i] = !error;
        // Only the first failure's error code is kept as the status, for example BadAccess when
        // another client holds one of the combinations.
        if (error && !status) status = error->error_code;
        std::free(error);
    }
    // On any failure the variants that succeeded are released, so a key is grabbed with all its
    // lock combinations or with none. The flush sends these unchecked requests at once.
    if (status) {
        for (int i = 0; i < variantCount; ++i) {
            if (granted[i])
                xcb_ungrab_key(connection_, xcb_keycode_t(keycode), root_, quint16(modifiers | lockVariants(i)));
        }
        xcb_flush(connection_);
    }
    // Waiting for the answers may have read events the notifier will not announce again.
    scheduleQueuedEvents();
    if (status) return {status, 0};

    // References start at 1 and only grow. So 0, which every failure returns, never names a grab,
    // and no reference is reused.
    const quint64 reference = nextReference_++;
    grabs_[reference] = Grab{keycode, modifiers, signature, id};
    return {0, reference};
}

int X11GlobalHotKeys::unregisterHotKey(quint64 reference) {
    const auto found = grabs_.find(reference);
    // An unknown or already removed reference gives kBadValue.
    if (found == grabs_.end()) return kBadValue;
    // The record is copied out before it is erased, then its key is ungrabbed with every lock
    // variant it was grabbed with.
    const Grab grab = found->second;
    grabs_.erase(found);
    ungrab(grab.keycode, grab.modifiers);
    return 0;
}

void X11GlobalHotKeys::ungrab(quint32 keycode, quint32 modifiers) {
    if (!connection_) return;
    const int variantCount = numLockMask_ ? 4 : 2;
    for (int i = 0; i < variantCount; ++i)
        xcb_ungrab_key(connection_, xcb_keycode_t(keycode), root_, quint16(modifiers | lockVariants(i)));
    xcb_flush(connection_);
}

void X11GlobalHotKeys::setHandler(std::function<void(const HotKeyEvent&)> handler) {
    handler_ = std::move(handler);
}

void X11GlobalHotKeys::scheduleQueuedEvents() {
    // The call is queued on the notifier, so it runs from the event loop after registerHotKey
    // returns, and not at all once the notifier is gone. readEvents(true) takes only the events
    // XCB has already read and does not touch the socket.
    QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(true); }, Qt::QueuedConnection);
}

void X11GlobalHotKeys::readEvents(bool queuedOnly) {
    if (!connection_) return;
    while (xcb_generic_event_t* event =
               queuedOnly ? xcb_poll_for_queued_event(connection_) : xcb_poll_for_event(connection_)) {
        // Clearing the top bit, which marks events sent by another client, lets such events count
        // as key events too.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // The fields are copied so the event can be freed before the handler runs.
            const quint32 keycode = key->detail, state = key->state, time = key->time;
            std::free(event);
            handleKey(type == XCB_KEY_PRESS, keycode, state, time);
        } else {
            std::free(event);
        }
    }
    if (xcb_connection_has_error(connection_)) {
        // The server went away: nothing more will arrive, and the descriptor would stay readable.
        notifier_->setEnabled(false);
    }
}

void X11GlobalHotKeys::handleKey(bool press, quint32 keycode, quint32 state, quint32 time) {
    if (!press) {
        // The modifiers may be let go first, so a release ends every grab of its key.
        for (auto& [reference, grab] : grabs_) {
            if (grab.keycode != keycode) continue;
            grab.held = false;
            // The release time lets the next press with the same time stamp be recognised as
            // auto-repeat.
            grab.releaseTime = time;
        }
        return;
    }
    // Caps Lock and Num Lock are removed from the state, just as they are excluded at
    // registration. So Control plus the key, pressed with Num Lock on, matches the Control grab.
    const quint32 modifiers = state & kModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_);
    for (auto& [reference, grab] : grabs_) {
        if (grab.keycode != keycode || grab.modifiers != modifiers) continue;
        // A held key repeats: as further presses, or as release-press pairs with one time stamp.
        const bool repeat = grab.held || (grab.releaseTime != 0 && grab.releaseTime == time);
        // For example, a release at time 500 followed by a press at time 500 is a repeat, but a
        // later press at time 620 is reported.
        grab.held = true;
        // Only the first grab with this key code and modifier set is considered, and registration
        // refuses duplicates. A repeat, or a press with no handler set, still marks the grab as
        // held but reports nothing.
        if (repeat || !handler_) return;
        const HotKeyEvent hotKeyEvent{kKeyboardEventClass, kHotKeyPressedKind, grab.signature, grab.id};
        handler_(hotKeyEvent);
        return;
    }
}

}  // namespace platform
