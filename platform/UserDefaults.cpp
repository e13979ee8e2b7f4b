/*
 * Keeps each suite of typed settings in its own JSON file under the user's config folder, each
 * value stored as an object holding a type tag and the value. Suites come from a process-wide
 * registry keyed by name and are never destroyed. Every read refreshes from disk under mutex_ and
 * skips parsing while the file's stamp is unchanged. Keys that differ are announced through
 * valueChanged after the mutex is released. A write takes a lock file, refreshes, changes one key
 * and replaces the file with QSaveFile; a file that does not parse is moved aside first.
 */
#include "platform/UserDefaults.h"

#include "platform/BundleInfo.h"
#include "platform/Numbers.h"
#include "platform/TemporaryRoot.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <limits>

#include <sys/stat.h>

namespace platform {

namespace {

// The folder under the config location that holds every suite's file, as built by defaultFilePath.
constexpr const char* kFolderName = "drivetovra";
constexpr int kLockTimeoutMs = 10000;

// Type tags of the file: JSON alone cannot tell data from text or 64-bit integers from doubles.
constexpr const char* kTypeKey = "type";
constexpr const char* kValueKey = "value";
constexpr const char* kBoolType = "bool";
constexpr const char* kIntegerType = "integer";
constexpr const char* kDoubleType = "double";
constexpr const char* kStringType = "string";
constexpr const char* kStringListType = "stringList";
constexpr const char* kDataType = "data";

// Guards standardName and the suites registry in suite().
std::mutex registryMutex;
QString standardName;

// The stored form of a value: one of the six kept types, or invalid when it has none.
QVariant normalised(const QVariant& value) {
    // All signed integer widths fold to qint64 and Float to double, so 7 as int and 7 as short are
    // stored alike.
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above the qint64 maximum have no stored form: 2^63 comes back invalid,
        // so setValue answers false.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return {};
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QString: return value.toString();
    case QMetaType::QStringList: return value.toStringList();
    case QMetaType::QByteArray: return value.toByteArray();
    // A variant list is kept only when every item is a string, and it becomes a QStringList; an
    // empty list becomes an empty QStringList.
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const auto& item : value.toList()) {
            if (item.metaType().id() != QMetaType::QString) return {};
            strings.append(item.toString());
        }
        return strings;
    }
    default: return {};
    }
}

// Expects a normalised value; any other type gives an empty object, which decode reads as invalid.
QJsonObject encode(const QVariant& value) {
    QJsonObject entry;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        entry[kTypeKey] = kBoolType;
        entry[kValueKey] = value.toBool();
        break;
    case QMetaType::LongLong:
        entry[kTypeKey] = kIntegerType;
        // As text, since a JSON number is a double: 2^53 + 1 would come back as 2^53.
        entry[kValueKey] = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        // As text, so every double (infinities included) comes back bit for bit.
        entry[kTypeKey] = kDoubleType;
        entry[kValueKey] = QString::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QString:
        entry[kTypeKey] = kStringType;
        entry[kValueKey] = value.toString();
        break;
    case QMetaType::QStringList:
        entry[kTypeKey] = kStringListType;
        entry[kValueKey] = QJsonArray::fromStringList(value.toStringList());
        break;
    case QMetaType::QByteArray:
        entry[kTypeKey] = kDataType;
        // Base64 is plain ASCII, so Latin-1 holds it exactly.
        entry[kValueKey] = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    default: break;
    }
    return entry;
}

QVariant decode(const QJsonObject& entry) {
    // A missing key gives an empty type or an undefined value, which no branch below accepts, so
    // the entry reads as invalid.
    const QString type = entry.value(kTypeKey).toString();
    const QJsonValue value = entry.value(kValueKey);
    bool ok = false;
    if (type == QLatin1String(kBoolType) && value.isBool()) return value.toBool();
    if (type == QLatin1String(kIntegerType)) {
        // Only text is accepted: a JSON number here gives an empty string, which fails to convert.
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    if (type == QLatin1String(kDoubleType)) {
        const double number = value.toString().toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    if (type == QLatin1String(kStringType) && value.isString()) return value.toString();
    if (type == QLatin1String(kStringListType) && value.isArray()) {
        // One element of another type (written by another program) spoils the whole list:
        // read leniently, a number would become an empty string.
        QStringList strings;
        for (const auto& item : value.toArray()) {
            if (!item.isString()) return {};
            strings.append(item.toString());
        }
        return strings;
    }
    if (type == QLatin1String(kDataType) && value.isString()) {
        // Malformed base64 makes the whole entry invalid instead of decoding part of it.
        auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? QVariant(*bytes) : QVariant();
    }
    return {};
}

// The stored values; absent, with the reason, when the text is not a JSON object. An empty
// file holds no settings to lose and reads as none.
std::optional<QVariantMap> parse(const QByteArray& bytes, QString* problem) {
    QVariantMap values;
    // Whitespace alone counts as empty.
    if (bytes.trimmed().isEmpty()) return values;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *problem = QStringLiteral("the text is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject stored = document.object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // A bad entry, including one that is not an object, is dropped on its own; the other keys
        // still load.
        QVariant value = decode(it.value().toObject());
        if (value.isValid()) values.insert(it.key(), value);
    }
    return values;
}

QByteArray serialise(const QVariantMap& values) {
    QJsonObject stored;
    for (auto it = values.begin(); it != values.end(); ++it) stored.insert(it.key(), encode(it.value()));
    // QJsonObject keeps its keys sorted, so the file lists the keys in key order.
    return QJsonDocument(stored).toJson(QJsonDocument::Indented);
}

bool sameValue(const QVariant& a, const QVariant& b) {
    // The types must match too: qint64 1 and double 1.0 compare equal as variants, but storing one
    // over the other still counts as a change.
    return a.metaType() == b.metaType() && a == b;
}

// Booleans read as 1 or 0 and text is parsed after trimming; string lists and data have no number.
std::optional<double> numberFrom(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong: return double(value.toLongLong());
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok) return number;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

}  // namespace

void UserDefaults::setStandardSuiteName(const QString& name) {
    std::lock_guard lock(registryMutex);
    standardName = name;
}

QString UserDefaults::standardSuiteName() {
    {
        std::lock_guard lock(registryMutex);
        // A name set through setStandardSuiteName wins; otherwise the main identifier is read
        // outside the lock.
        if (!standardName.isEmpty()) return standardName;
    }
    return BundleInfo::mainIdentifier();
}

UserDefaults& UserDefaults::standard() {
    return suite(standardSuiteName());
}

UserDefaults& UserDefaults::shared() {
    return suite(QString::fromLatin1(kSharedSuiteName));
}

UserDefaults& UserDefaults::suite(const QString& requestedName) {
    // Kept for the life of the process: callers hold plain references. The registry is never
    // destroyed either, so the suites stay reachable at exit instead of leaking then.
    static auto* const suites = new QHash<QString, UserDefaults*>;
    // Resolved before the lock is taken, since standardSuiteName locks registryMutex itself.
    const QString name = requestedName.isEmpty() ? standardSuiteName() : requestedName;
    std::lock_guard lock(registryMutex);
    // operator[] inserts a null pointer for a new name, filled in on the next line, so each name
    // gets one instance.
    auto*& instance = (*suites)[name];
    if (!instance) instance = new UserDefaults(name, defaultFilePath(name));
    return *instance;
}

QString UserDefaults::defaultFilePath(const QString& suiteName) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The suite name becomes a single path component: "a/b" gives "a_b.json".
    return config + QLatin1Char('/') + QLatin1String(kFolderName) + QLatin1Char('/') +
           TemporaryRoot::safeComponent(suiteName + QStringLiteral(".json"));
}

UserDefaults::UserDefaults(const QString& suiteName, const QString& filePath)
    : suiteName_(suiteName), filePath_(filePath) {}

QStringList UserDefaults::refreshLocked() const {
    QFile file(filePath_);
    QVariantMap fresh;
    Stamp stamp;
    if (file.open(QIODevice::ReadOnly)) {
        // The stamp comes from the very file read: the next writer replaces it with another inode.
        struct stat info {};
        if (::fstat(file.handle(), &info) == 0) {
            stamp = {qint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
        }
        // Skips parsing when the stamp matches the one read last; a stamp whose inode is -1 never
        // counts as a match, so that file is read again.
        if (stamp == stamp_ && stamp.inode != -1) return {};
        QString problem;
        std::optional<QVariantMap> parsed = parse(file.readAll(), &problem);
        if (!parsed) {
            // Keep what was read last: a hand edit gone wrong must not read as "no settings".
            qWarning().noquote() << QStringLiteral("Settings file %1 cannot be read (%2); the settings read "
                                                   "before stay in use, and the file is moved aside on the next "
                                                   "change.")
                                        .arg(filePath_, problem);
            // The stamp is recorded as well, so the same broken file is not warned about at every
            // read, only again once it changes.
            unparsable_ = problem;
            stamp_ = stamp;
            return {};
        }
        fresh = std::move(*parsed);
    } else if (stamp_ == Stamp{}) {
        return {};  // still no file
    }
    // A good read, or a file that has gone, means a later write no longer moves anything aside.
    unparsable_.clear();
    QStringList changed;
    // Reports the new and differing keys, then the removed ones: old {a:1, b:2} and fresh {a:1,
    // c:3} give [c, b].
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        if (!sameValue(values_.value(it.key()), it.value())) changed.append(it.key());
    }
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (!fresh.contains(it.key())) changed.append(it.key());
    }
    values_ = std::move(fresh);
    stamp_ = stamp;
    return changed;
}

bool UserDefaults::moveAsideLocked() const {
    // The moved file is named after the UTC time to the second; a second move within that second
    // gets "-2", then "-3".
    const QString base = filePath_ + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = base + QLatin1Char('-') + QString::number(n);
    // unparsable_ stays set when the rename fails, so the next write tries again.
    if (!QFile::rename(filePath_, aside)) {
        qWarning().noquote() << QStringLiteral("Settings file %1 cannot be read (%2) nor moved aside; it is left "
                                               "as it is and the change is not saved.")
                                    .arg(filePath_, unparsable_);
        return false;
    }
    qWarning().noquote() << QStringLiteral("Settings file %1 cannot be read (%2): it was moved to %3, and a new "
                                           "one holds the settings in use. Mend the moved file and put it back to "
                                           "get the settings it holds.")
                                .arg(filePath_, unparsable_, aside);
    unparsable_.clear();
    return true;
}

void UserDefaults::refreshAndAnnounce() const {
    QStringList changed;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
    }
    // Outside the lock, so slots connected to valueChanged can read this suite without mutex_
    // held.
    announce(changed);
}

void UserDefaults::startWatching() {
    {
        std::lock_guard lock(mutex_);
        // Later calls do nothing.
        if (watcher_) return;
        const QString folder = QFileInfo(filePath_).path();
        QDir().mkpath(folder);
        watcher_ = new QFileSystemWatcher;
        // Parented only when made on the suite's own thread, since a QObject's parent must live on
        // the same thread.
        if (watcher_->thread() == thread()) watcher_->setParent(this);
        // The folder, not the file: a writer replaces the file with a new one.
        watcher_->addPath(folder);
        // Fires for any change in the folder, including lock files and other suites' files; the
        // stamp check keeps those cheap. The watcher is the context, so the connection ends with
        // it.
        QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, watcher_, [this] { refreshAndAnnounce(); });
    }
    // Picks up and announces anything written before the watch began.
    refreshAndAnnounce();
}

void UserDefaults::announce(const QStringList& keys) const {
    // Signals are non-const while the readers are const.
    for (const auto& key : keys) emit const_cast<UserDefaults*>(this)->valueChanged(key);
}

QVariant UserDefaults::read(const QString& key) const {
    QStringList changed;
    QVariant value;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
        value = values_.value(key);
    }
    announce(changed);
    return value;
}

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant value = read(key);
    // "yes" and "true" in any case, with spaces around them, read as true; other text goes on to
    // numberFrom, so " 1 " is true and "no" is false.
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true")) return true;
    }
    const auto number = numberFrom(value);
    return number && *number != 0.0;
}

qint64 UserDefaults::integer(const QString& key) const {
    const QVariant value = read(key);
    if (value.metaType().id() == QMetaType::LongLong) return value.toLongLong();
    const auto number = numberFrom(value);
    if (!number) return 0;
    // Any number that integerWithin does not answer for reads as 0.
    return Numbers::integerWithin(*number).value_or(0);
}

double UserDefaults::doubleValue(const QString& key) const {
    return numberFrom(read(key)).value_or(0.0);
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant value = read(key);
    // No conversion: an integer stored under the key answers nothing here.
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const {
    const QVariant value = read(key);
    if (value.metaType().id() != QMetaType::QStringList) return std::nullopt;
    return value.toStringList();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant value = read(key);
    if (value.metaType().id() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

QVariant UserDefaults::object(const QString& key) const {
    return read(key);
}

bool UserDefaults::contains(const QString& key) const {
    // Reads the file too, so it may emit valueChanged.
    return read(key).isValid();
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    QStringList changed;
    QVariantMap values;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
        values = values_;
    }
    announce(changed);
    return values;
}

bool UserDefaults::setBool(const QString& key, bool value) {
    return setValue(key, value);
}

bool UserDefaults::setInteger(const QString& key, qint64 value) {
    return setValue(key, value);
}

bool UserDefaults::setDouble(const QString& key, double value) {
    return setValue(key, value);
}

bool UserDefaults::setString(const QString& key, const QString& value) {
    return setValue(key, value);
}

bool UserDefaults::setStringList(const QString& key, const QStringList& value) {
    return setValue(key, value);
}

bool UserDefaults::setData(const QString& key, const QByteArray& value) {
    return setValue(key, value);
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    // An invalid QVariant goes on and means removal; a type with no stored form is refused before
    // the file is touched.
    if (value.isValid() && !normalised(value).isValid()) return false;
    return update(key, [&](const QVariant&) { return value; });
}

bool UserDefaults::removeObject(const QString& key) {
    return update(key, [](const QVariant&) { return QVariant(); });
}

bool UserDefaults::update(const QString& key, const std::function<QVariant(const QVariant& current)>& change) {
    QStringList changed;
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        const QString folder = QFileInfo(filePath_).path();
        // A folder that cannot be made, or a lock not obtained within ten seconds, answers false
        // with nothing written.
        if (!QDir().mkpath(folder)) return false;
        // The lock file orders writers across processes; mutex_ orders threads within this one.
        QLockFile fileLock(filePath_ + QStringLiteral(".lock"));
        if (!fileLock.tryLock(kLockTimeoutMs)) return false;

        // Whatever other processes wrote last stays: only this key changes.
        changed = refreshLocked();
        const QVariant current = values_.value(key);
        const QVariant requested = change(current);
        const QVariant next = requested.isValid() ? normalised(requested) : QVariant();
        // The change answered a value with no stored form: nothing is written and the call answers
        // false.
        if (requested.isValid() && !next.isValid()) {
            written = false;
        } else if (!sameValue(current, next)) {
            // Writing over a file that does not parse would lose whatever the user had in it.
            if (!unparsable_.isEmpty() && !moveAsideLocked()) return false;
            // Works on a copy, so values_ changes only once the commit succeeds.
            QVariantMap values = values_;
            if (next.isValid()) values.insert(key, next);
            else values.remove(key);
            QSaveFile file(filePath_);
            written = file.open(QIODevice::WriteOnly);
            if (written) {
                // Owner read and write only, like mode 0600.
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                written = file.write(serialise(values)) >= 0 && file.commit();
            }
            if (written) {
                values_ = std::move(values);
                // Picks up the stamp of the file just written, so the next read does not re-parse it.
                stamp_ = {};
                refreshLocked();
                // Reported here, since the refresh just done finds values_ already holding the new
                // value.
                changed.append(key);
            }
        }
    }
    // The key may already be listed by the first refresh.
    changed.removeDuplicates();
    announce(changed);
    // Also true when the value was already stored and nothing had to be written.
    return written;
}

}  // namespace platform
