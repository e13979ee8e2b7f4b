#pragma once
// Typed settings kept per suite: the program's own ("standard") suite, the suite shared
// by all programs of the application group, or any named suite. One JSON file per suite
// under the user's config folder (drivetovra/<suite>.json) keeps each value with its type.
// Several processes may use one suite: every write re-reads the file and changes only its
// own key under a lock file, and reads pick up the file again when another process has
// replaced it. A file that does not parse (edited by hand) is never written over: reads keep
// the last contents that parsed, and the next write moves the file aside (saying where on
// stderr) before it writes a new one. Instances are process-wide, one per suite, and may be
// used from any thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

class QFileSystemWatcher;

namespace platform {

class UserDefaults : public QObject {
    Q_OBJECT

public:
    // The suite of the application group, shared by every program of the suite.
    static constexpr const char* kSharedSuiteName = "Q8HW3KZ2RD.com.quandelmorrix.drivetovra";

    // The program's identity names its standard suite; set it once at start. Unset, the
    // running program's bundle identifier is used.
    static void setStandardSuiteName(const QString& name);
    static QString standardSuiteName();

    static UserDefaults& standard();
    static UserDefaults& shared();
    // An empty name gives the standard suite.
    static UserDefaults& suite(const QString& name);

    QString suiteName() const { return suiteName_; }
    QString filePath() const { return filePath_; }

    // Missing keys read as false, 0, 0.0; numbers and number-like texts convert.
    bool boolValue(const QString& key) const;
    qint64 integer(const QString& key) const;
    double doubleValue(const QString& key) const;
    // Absent when the key is missing or holds another type.
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // The stored value as it is; invalid when missing.
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;
    QVariantMap dictionaryRepresentation() const;

    // Writes answer false when the file could not be written (the value is then not kept).
    bool setBool(const QString& key, bool value);
    bool setInteger(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setData(const QString& key, const QByteArray& value);
    // Stores a value of one of the six types above; an invalid QVariant removes the key.
    bool setValue(const QString& key, const QVariant& value);
    bool removeObject(const QString& key);

    // Read-modify-write of one key under the cross-process lock: `change` gets the value
    // stored now (invalid when missing) and answers the new one (invalid removes the key).
    // Two programs adding to one list this way both keep their entries. `change` runs with
    // the suite locked and must not use this suite itself.
    bool update(const QString& key, const std::function<QVariant(const QVariant& current)>& change);

    // Watches the file from now on, so changes made by other programs are signalled as they
    // happen rather than on the next read. Call it on a thread that runs an event loop (the
    // main thread); the signal then comes on that thread.
    void startWatching();

    static QString defaultFilePath(const QString& suiteName);

signals:
    // A key's value changed, through this process or another one (noticed on the next read
    // or write, or at once after startWatching()). Emitted on the thread that made or
    // noticed the change.
    void valueChanged(const QString& key);

private:
    explicit UserDefaults(const QString& suiteName, const QString& filePath);

    struct Stamp {
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modifiedNs = -1;
        qint64 changedNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    // Re-reads the file when it is not the one last read; answers the keys that differ.
    QStringList refreshLocked() const;
    // Renames the unparsable file out of the way; false when it could not be moved.
    bool moveAsideLocked() const;
    void announce(const QStringList& keys) const;
    QVariant read(const QString& key) const;

    void refreshAndAnnounce() const;

    QString suiteName_;
    QString filePath_;
    QFileSystemWatcher* watcher_ = nullptr;
    mutable std::mutex mutex_;
    mutable QVariantMap values_;
    mutable Stamp stamp_;
    mutable QString unparsable_;  // why the file last read did not parse; empty when it did
};

}  // namespace platform
