#pragma once
// Programs started when the user logs in: XDG autostart entries named after a desktop-file
// id. The user's entry shadows the system's of the same name; removing an item writes a hidden
// user entry, which also hides a system one. Main thread only.

#include <QString>

namespace platform {

class LoginItems {
public:
    LoginItems() = delete;

    // The user's autostart folder, where registering writes.
    static QString userFolder();

    // Whether `identifier` starts at login: its effective entry (the user's, else the first of
    // the system's) exists, is neither hidden nor switched off, and the program it starts exists.
    static bool isEnabled(const QString& identifier);

    // Writes the user's entry starting `program` (an absolute path) at login, replacing what the
    // entry held. False, writing nothing, when the program is not an executable file or its path
    // cannot be written into an entry; false too when the entry could not be written.
    static bool registerItem(const QString& identifier, const QString& name, const QString& program);

    // Writes the user's entry hidden. False when it could not be written.
    static bool unregisterItem(const QString& identifier, const QString& name);

    // Whether the user's own entry is there but hidden or switched off: the user's choice.
    static bool isSwitchedOff(const QString& identifier);

    // Deletes the user's entry, for an item only this program ever wrote. False when it stays.
    static bool removeItem(const QString& identifier);
};

}  // namespace platform
