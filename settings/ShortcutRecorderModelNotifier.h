#pragma once
// The process-wide notifier of recorded shortcuts: it names the suite the shortcuts are
// stored in, and announces the identifier of a stored shortcut each time it is pressed,
// on the main thread. Hosts set the suite once, before anything reads storage.

#include <QObject>
#include <QString>

#include "settings/HotKey.h"

namespace platform {
class UserDefaults;
}

class ShortcutRecorderModelNotifier : public QObject {
    Q_OBJECT

public:
    static ShortcutRecorderModelNotifier& shared();

    explicit ShortcutRecorderModelNotifier(QObject* parent = nullptr);

    // Absent: the program's standard suite is used.
    platform::UserDefaults* userDefaults() const { return userDefaults_; }
    void setUserDefaults(platform::UserDefaults* userDefaults) { userDefaults_ = userDefaults; }

    // How a registration of a stored shortcut ended.
    enum class Registration { nothingStored, registered, taken, unavailable };

    // Registers the shortcut stored under `identifier` as a hot key announcing it; nothing
    // when none is stored. For a program that listens for the presses. `taken` covers every
    // refusal of a key while keys can be grabbed: another program holding it, mostly.
    static Registration registerHotKey(const QString& identifier);
    // Ends the identifier's registration; what is stored stays.
    static void unregisterHotKey(const QString& identifier);

    // The action every stored shortcut's hot key runs: announce `identifier`.
    static HotKey::Callback notifyAction(const QString& identifier);

public slots:
    void shortcutNotify(const QString& identifier);

signals:
    void shortcutRecorderDidNotify(const QString& identifier);

private:
    platform::UserDefaults* userDefaults_ = nullptr;
};
