/*
 * Manages XDG autostart entries named identifier.desktop. Writes go only to the user's writable
 * autostart folder through an atomic save. isEnabled looks through the autostart folder of every
 * config location in the order QStandardPaths lists them, and reads the first entry found. An
 * entry with Hidden=true or X-GNOME-Autostart-enabled=false counts as switched off, which is how
 * unregisterItem disables an item.
 */
#include "platform/LoginItems.h"

#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>

namespace platform {
namespace {

QString entryFileName(const QString& identifier)
{
    return identifier + QStringLiteral(".desktop");
}

// Only plain ids: the name becomes a file name inside the autostart folders.
bool isPlainIdentifier(const QString& identifier)
{
    // Rejecting a leading dot excludes "." and ".." and hidden files; rejecting '/' keeps the file
    // inside the folder.
    return !identifier.isEmpty() && !identifier.startsWith(QLatin1Char('.')) &&
           !identifier.contains(QLatin1Char('/')) && !identifier.contains(QLatin1Char('\0'));
}

QStringList autostartFolders()
{
    QStringList folders;
    for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        folders << config + QStringLiteral("/autostart");
    return folders;
}

// The keys of an entry's [Desktop Entry] group, enough for the switches autostart honours.
QHash<QString, QString> entryKeys(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the [Desktop Entry] group is read: keys of any later group are not taken.
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line with no '=', or with '=' first, is skipped, and the first value of a repeated key
        // is kept.
        if (inGroup && equals > 0 && !keys.contains(line.left(equals).trimmed()))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// One argument of an Exec line: quoted, with the characters the quoting rules name escaped,
// and then escaped again as a string value. Absent for a path no entry can carry.
std::optional<QString> quotedExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Control characters, a newline among them, cannot be written inside one Exec line, so
        // such a path is refused.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
            // Example: /opt/a$b is written as "/opt/a\\$b": the quoting rules add one backslash
            // and the string-value escaping doubles it. A backslash itself goes through both and
            // becomes four.
            quoted += QStringLiteral("\\\\");
            quoted += c;
            break;
        case '\\': quoted += QStringLiteral("\\\\\\\\"); break;
        // A percent sign would start a field code, so it is doubled.
        case '%': quoted += QStringLiteral("%%"); break;
        default: quoted += c; break;
        }
    }
    return quoted + QLatin1Char('"');
}

QString plainValue(const QString& text)
{
    // simplified() collapses every run of whitespace, a newline included, to one space, so the
    // name stays on its one line.
    QString value = text.simplified();
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

bool writeUserEntry(const QString& identifier, const QString& text)
{
    const QString folder = LoginItems::userFolder();
    if (!QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so an existing entry is
    // either replaced whole or left as it was.
    QSaveFile file(folder + QLatin1Char('/') + entryFileName(identifier));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

}  // namespace

QString LoginItems::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

bool LoginItems::isEnabled(const QString& identifier)
{
    if (!isPlainIdentifier(identifier))
        return false;
    for (const QString& folder : autostartFolders()) {
        const QString path = folder + QLatin1Char('/') + entryFileName(identifier);
        if (!QFileInfo(path).isFile())
            continue;
        // The first entry found is the one the session reads, also when it is switched off.
        const QHash<QString, QString> keys = entryKeys(path);
        if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
            keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
            return false;
        // The entry counts only if Workspace::entryProgram finds a program in it.
        return Workspace::entryProgram(path).has_value();
    }
    return false;
}

bool LoginItems::registerItem(const QString& identifier, const QString& name, const QString& program)
{
    const QFileInfo file(program);
    if (!isPlainIdentifier(identifier) || !file.isAbsolute() || !file.isFile() || !file.isExecutable())
        return false;
    const std::optional<QString> exec = quotedExecArgument(program);
    if (!exec)
        return false;
    return writeUserEntry(identifier, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                                     "X-GNOME-Autostart-enabled=true\n")
                                          .arg(plainValue(name), *exec));
}

bool LoginItems::unregisterItem(const QString& identifier, const QString& name)
{
    if (!isPlainIdentifier(identifier))
        return false;
    // An entry in the user folder masks one of the same name in the other folders, so Hidden=true
    // here switches those off too.
    return writeUserEntry(identifier,
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nHidden=true\n").arg(plainValue(name)));
}

bool LoginItems::isSwitchedOff(const QString& identifier)
{
    if (!isPlainIdentifier(identifier))
        return false;
    const QString path = userFolder() + QLatin1Char('/') + entryFileName(identifier);
    // Only the user folder is asked: an entry switched off elsewhere does not count here.
    if (!QFileInfo(path).isFile())
        return false;
    const QHash<QString, QString> keys = entryKeys(path);
    return keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
           keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
}

bool LoginItems::removeItem(const QString& identifier)
{
    if (!isPlainIdentifier(identifier))
        return false;
    QFile entry(userFolder() + QLatin1Char('/') + entryFileName(identifier));
    // A missing entry counts as removed; removing it lets an entry of the same name in another
    // folder take effect again.
    return !entry.exists() || entry.remove();
}

}  // namespace platform
