#pragma once
// The character a key gives on the keyboard layout in use, without modifiers: the X
// server's keymap, followed as the user changes layouts, or without a display a US
// keymap. Keys are X keycodes (evdev code + 8). Process-wide; any thread.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <mutex>

namespace platform {

class KeyboardLayout {
public:
    enum class Source {
        display,  // the keymap of the X server
        usNames,  // a US keymap compiled from rule names
        none,     // not even that could be compiled
    };

    // Made on first use: the display's keymap when DISPLAY reaches an X server.
    static KeyboardLayout& current();

    // `display` reads the server's keymap (an empty name uses DISPLAY) and falls back to
    // the US keymap when no server answers; `usNames` compiles the US keymap.
    explicit KeyboardLayout(Source wanted, const QByteArray& displayName = {});
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    Source source() const { return source_; }

    // The key's character in the active group at the base level; empty when the key has
    // none (function keys, modifiers) or gives a control character.
    QString text(quint32 keycode);

private:
    struct Xkb;

    void followChanges();

    std::mutex mutex_;
    Source source_ = Source::none;
    std::unique_ptr<Xkb> xkb_;
};

}  // namespace platform
