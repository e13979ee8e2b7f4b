/*
 * Resolves where an address should open on a freedesktop-style desktop and starts that program
 * directly. Web addresses find a browser through the mimeapps.list files, defaults.list and
 * mimeinfo.cache, and fall back to xdg-open or gio. Addresses of the suite's schemes go over the
 * session bus to the running program, or start it from its desktop entry. Desktop entries are read
 * by parseGroup. Their Exec lines are split by tokenizeExec and have their field codes expanded
 * into an argument list, which QProcess starts without a shell. The only state kept across calls
 * is the QProcess of a watched opener, owned by the application until it finishes.
 */
#include "platform/Workspace.h"

#include "platform/BundleInfo.h"
#include "platform/RunningApplications.h"
#include "platform/UrlSchemeHandoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

namespace platform {
namespace {

using Group = QHash<QString, QString>;

// Desktop entries and mimeapps.list are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxEntryFileSize = 1 << 20;

// The keys of one group of a desktop-entry style file (desktop entries, mimeapps.list). Absent
// when the file cannot be read, is not UTF-8 or has no such group.
std::optional<Group> parseGroup(const QString& path, const QString& groupName)
{
    QFile file(path);
    // Unreadable files and files over 1 MiB count as absent, the same as a missing group.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryFileSize)
        return std::nullopt;
    // Any invalid UTF-8 sequence sets hasError, and the whole file is then rejected rather than
    // read in part.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    Group group;
    bool inGroup = false;
    bool found = false;
    // A CRLF file still parses, because trimmed() removes the '\r' left at each line's end.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QStringView line = QStringView(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Keys of a group that appears twice count from its first appearance only.
            if (inGroup)
                break;
            // The header must match exactly and case-sensitively, so "[desktop entry]" does not
            // open the group "Desktop Entry".
            inGroup = line == QString(QLatin1Char('[') + groupName + QLatin1Char(']'));
            // A group whose header is present but which has no keys still counts as found and
            // yields an empty Group.
            found = found || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines outside the group, lines without '=', and lines with an empty key such as
        // "=x".
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // When a key repeats inside the group, its first value wins.
        if (!group.contains(key))
            group.insert(key, line.mid(equals + 1).trimmed().toString());
    }
    if (!found)
        return std::nullopt;
    return group;
}

// Collapses "absent" into an empty Group, so callers cannot tell a missing file from an empty
// group; applicationName calls parseGroup where that matters.
Group readGroup(const QString& path, const QString& groupName)
{
    return parseGroup(path, groupName).value_or(Group());
}

// The string escapes of desktop-entry values.
QString unescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        // Two backslashes become one, which tokenizeExec then reads as an escape inside quotes.
        case '\\': out += next; break;
        // Unknown escapes stay for the Exec quoting rules, which have their own.
        default: out += QLatin1Char('\\'); out += next; break;
        }
    }
    return out;
}

// One Exec argument. `quoted` is set when any part of it was in double quotes, and such arguments
// skip field-code expansion except for "%%".
struct ExecToken {
    QString text;
    bool quoted = false;
};

// Splits an Exec line into arguments by the desktop-entry quoting rules. Absent when a quote
// is left open.
std::optional<QList<ExecToken>> tokenizeExec(const QString& exec)
{
    QList<ExecToken> tokens;
    ExecToken current;
    bool inToken = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes a backslash takes the next character literally. Outside quotes a backslash
        // is an ordinary character.
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.text += exec.at(++i);
            } else {
                current.text += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inToken) {
                tokens << current;
                current = {};
                inToken = false;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Quotes join with neighbouring text, so a"b c"d is one token "ab cd". An empty pair
            // "" still yields an empty quoted argument, because inToken is set.
            inToken = true;
            current.quoted = true;
        } else {
            current.text += c;
            inToken = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inToken)
        tokens << current;
    return tokens;
}

// An unquoted argument with its field codes expanded; the URL codes never split or join
// arguments, so the address always travels as exactly one argument.
QStringList expandArgument(const QString& token, const QString& url, bool& usedUrl)
{
    static const QString urlCodes = QStringLiteral("fFuU");
    // Only a token that is exactly %f, %F, %u or %U becomes the address. A code embedded in longer
    // text, as in --file=%f, is dropped like any other code, and the address is then appended at
    // the end by commandLine.
    if (token.size() == 2 && token.at(0) == QLatin1Char('%') && urlCodes.contains(token.at(1))) {
        // A second URL code produces no argument, so the address appears at most once.
        if (usedUrl)
            return {};
        usedUrl = true;
        return {url};
    }
    QString out;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        // A trailing '%' with no code after it is kept.
        if (c != QLatin1Char('%') || i + 1 == token.size()) {
            out += c;
            continue;
        }
        const QChar code = token.at(++i);
        if (code == QLatin1Char('%'))
            out += QLatin1Char('%');
        // Other codes (icon, name, file, deprecated ones) are dropped: we have nothing to give.
    }
    // A token that expands to nothing, such as a lone %i, contributes no argument at all rather
    // than an empty one.
    return out.isEmpty() ? QStringList() : QStringList{out};
}

QString normalizedDesktopId(const QString& applicationId)
{
    // Example: " app " becomes "app.desktop". An empty id becomes ".desktop", which
    // desktopEntryPath rejects.
    QString id = applicationId.trimmed();
    if (!id.endsWith(QLatin1String(".desktop")))
        id += QLatin1String(".desktop");
    return id;
}

// The user's message locale as the desktop-entry rules match it: lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang, most specific first.
QStringList localeSuffixes()
{
    QString locale;
    // Takes the first variable that is set and non-empty, in this order.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty())
            break;
    }
    QString modifier;
    // The modifier is cut off before the encoding. Example: "de_AT.UTF-8@euro" gives modifier
    // "euro", then "de_AT", so the suffixes are de_AT@euro, de_AT, de@euro and de.
    if (const qsizetype at = locale.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = locale.mid(at + 1);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf(QLatin1Char('.')); dot >= 0)
        locale.truncate(dot);
    // An unset, C or POSIX locale yields no suffixes, so only the unlocalised key is consulted.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return {};
    QString language = locale;
    QString country;
    if (const qsizetype underscore = locale.indexOf(QLatin1Char('_')); underscore >= 0) {
        language = locale.left(underscore);
        country = locale.mid(underscore + 1);
    }
    QStringList suffixes;
    if (!country.isEmpty() && !modifier.isEmpty())
        suffixes << language + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
    if (!country.isEmpty())
        suffixes << language + QLatin1Char('_') + country;
    if (!modifier.isEmpty())
        suffixes << language + QLatin1Char('@') + modifier;
    suffixes << language;
    return suffixes;
}

// A localestring key of an entry in the user's language, else its unlocalised value.
std::optional<QString> localizedValue(const Group& entry, const QString& key)
{
    for (const QString& suffix : localeSuffixes()) {
        const auto found = entry.constFind(key + QLatin1Char('[') + suffix + QLatin1Char(']'));
        // A localised key that is present but empty does not count, and the search moves on to the
        // next less specific suffix.
        if (found != entry.constEnd() && !found->isEmpty())
            return unescapeValue(*found);
    }
    const auto found = entry.constFind(key);
    // Absent only when the plain key is missing too; localised keys alone are not used as a
    // fallback.
    if (found == entry.constEnd())
        return std::nullopt;
    return unescapeValue(*found);
}

// The mimeapps.list files in their order of precedence: the user's configuration, the
// system's configuration, then the data folders; in each the current desktop's own first.
QStringList mimeappsFiles()
{
    QStringList desktops;
    // Desktop names are lowercased for the file prefix. Example: "GNOME:Foo" gives
    // gnome-mimeapps.list and then foo-mimeapps.list before mimeapps.list in each folder.
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/applications");
    QStringList files;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The applications the mimeapps.list files take away from `mimeType`, as normalised ids.
QSet<QString> removedAssociations(const QString& mimeType)
{
    QSet<QString> removed;
    // Removals from every file are combined, whatever that file's precedence.
    for (const QString& file : mimeappsFiles()) {
        const Group removals = readGroup(file, QStringLiteral("Removed Associations"));
        // Ids are normalised, so "app" and "app.desktop" name the same removal.
        for (const QString& id : removals.value(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            removed.insert(normalizedDesktopId(id));
    }
    return removed;
}

bool isWebScheme(const QString& scheme)
{
    // Case-sensitive; every caller lowercases the scheme first.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool startDetached(const QStringList& commandLine)
{
    if (commandLine.isEmpty())
        return false;
    // The first element is the program and the rest are its arguments, passed without a shell.
    return QProcess::startDetached(commandLine.first(), commandLine.mid(1));
}

// Without a default set in mimeapps.list the desktop's own opener decides.
bool openWithDesktopOpener(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // gio is tried only when xdg-open is not found or cannot be started.
    if (!xdgOpen.isEmpty() && QProcess::startDetached(xdgOpen, {text}))
        return true;
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    return !gio.isEmpty() && QProcess::startDetached(gio, {QStringLiteral("open"), text});
}

// xdg-open or gio as a child: they end with a failure status when no browser could be found
// (a bare session), which a detached start would never hear of.
bool openWithWatchedDesktopOpener(const QUrl& url, std::function<void()> failed)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const QList<QPair<QString, QStringList>> openers = {
        {QStringLiteral("xdg-open"), {text}},
        {QStringLiteral("gio"), {QStringLiteral("open"), text}},
    };
    for (const auto& [name, arguments] : openers) {
        const QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            continue;
        // Owned by the application: xdg-open may wait for the browser it started to end.
        auto* process = new QProcess(QCoreApplication::instance());
        // Using the process as the context object ties the connection to its lifetime. `failed` is
        // captured by value, so it lives as long as the connection.
        QObject::connect(process, &QProcess::finished, process,
                         [process, failed](int exitCode, QProcess::ExitStatus status) {
                             process->deleteLater();
                             // A crash or a non-zero exit status reports failure, and an empty
                             // `failed` is simply not called.
                             if ((status != QProcess::NormalExit || exitCode != 0) && failed)
                                 failed();
                         });
        process->start(path, arguments);
        // Blocks for up to five seconds. A process that starts counts as success now, even if it
        // fails later through `failed`.
        if (process->waitForStarted(5000))
            return true;
        // Never started, so it is deleted at once and the next opener is tried.
        delete process;
    }
    return false;
}

void handToProgram(const QString& program, const QUrl& url)
{
    // The result of starting it is not checked, so a failed start passes silently.
    if (!RunningApplications::isRunning(program)) {
        // Each program of the suite is installed under its identity as desktop-file id.
        Workspace::openWithApplication(url, program);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(program, QString::fromLatin1(UrlSchemeHandoff::kObjectPath),
                                                       QString::fromLatin1(UrlSchemeHandoff::kInterface),
                                                       QStringLiteral("OpenURL"));
    call << url.toString(QUrl::FullyEncoded);
    // Without auto-start the bus will not launch the program for this call. If the program ended
    // after the running check, the message goes nowhere.
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
}

}  // namespace

void Workspace::open(const QUrl& url)
{
    // Invalid addresses and addresses without a scheme are dropped before any lookup.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme)) {
        openInBrowser(url);
        return;
    }
    // Schemes that no program of the suite claims are dropped.
    if (const std::optional<QString> program = programForScheme(scheme))
        handToProgram(*program, url);
}

bool Workspace::openInBrowser(const QUrl& url)
{
    if (!url.isValid() || !isWebScheme(url.scheme().toLower()))
        return false;
    const std::optional<QString> browser = defaultApplicationForScheme(url.scheme().toLower());
    // Falls back to the desktop opener when no default handler is installed or its entry cannot be
    // started.
    return (browser && openWithApplication(url, *browser)) || openWithDesktopOpener(url);
}

bool Workspace::openInBrowser(const QUrl& url, std::function<void()> failed)
{
    if (!url.isValid() || !isWebScheme(url.scheme().toLower()))
        return false;
    const std::optional<QString> browser = defaultApplicationForScheme(url.scheme().toLower());
    return (browser && openWithApplication(url, *browser)) || openWithWatchedDesktopOpener(url, std::move(failed));
}

bool Workspace::openWithApplication(const QUrl& url, const QString& applicationId)
{
    // A URL with a scheme never reads as an option of the started program.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // desktopEntryPath also normalises the id and rejects ids that are hidden or fail TryExec.
    const std::optional<QString> path = desktopEntryPath(applicationId);
    if (!path)
        return false;
    const std::optional<QStringList> line = commandLine(*path, url);
    return line && startDetached(*line);
}

std::optional<QString> Workspace::programForScheme(const QString& scheme)
{
    // The first identity that lists the scheme wins, and the comparison ignores case.
    static const char* const identities[] = {programs::kMainApplication, programs::kMenuBarApplication,
                                             programs::kWidget};
    for (const char* identity : identities) {
        const QString program = QString::fromLatin1(identity);
        if (BundleInfo::forProgram(program).urlSchemes().contains(scheme, Qt::CaseInsensitive))
            return program;
    }
    return std::nullopt;
}

std::optional<QString> Workspace::defaultApplicationForScheme(const QString& scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    // Example: scheme "HTTPS" gives "x-scheme-handler/https".
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    // Returns the first id listed for the type that is installed, not hidden and not in `removed`,
    // in its normalised form.
    const auto firstInstalled = [&mimeType](const QString& file, const QString& group,
                                            const QSet<QString>& removed) -> std::optional<QString> {
        for (const QString& id : readGroup(file, group).value(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (desktopEntryPath(id) && !removed.contains(normalizedDesktopId(id)))
                return normalizedDesktopId(id);
        }
        return std::nullopt;
    };
    for (const QString& file : mimeappsFiles()) {
        // An explicit default gets an empty removal set, so it wins even when another file removes
        // that association.
        if (const auto id = firstInstalled(file, QStringLiteral("Default Applications"), {}))
            return id;
    }
    // Without a chosen default the desktop's opener still finds one, as this does: an
    // application the user added for the scheme, else the first the installed applications'
    // caches name.
    const QSet<QString> removed = removedAssociations(mimeType);
    for (const QString& file : mimeappsFiles()) {
        if (const auto id = firstInstalled(file, QStringLiteral("Added Associations"), removed))
            return id;
    }
    // Within each data folder, defaults.list is consulted before mimeinfo.cache.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/applications/");
        if (const auto id = firstInstalled(folder + QStringLiteral("defaults.list"),
                                           QStringLiteral("Default Applications"), removed))
            return id;
        if (const auto id =
                firstInstalled(folder + QStringLiteral("mimeinfo.cache"), QStringLiteral("MIME Cache"), removed))
            return id;
    }
    return std::nullopt;
}

std::optional<QString> Workspace::webBrowser(const std::optional<QString>& chosen)
{
    // An empty pick counts as none. A pick is returned as given, without checking that it is
    // installed.
    if (chosen && !chosen->isEmpty())
        return chosen;
    return defaultApplicationForScheme(QStringLiteral("http"));
}

std::optional<QString> Workspace::desktopEntryPath(const QString& applicationId)
{
    const QString id = normalizedDesktopId(applicationId);
    // Rejects empty ids, ids with a leading dot and ids containing '/', so lookups stay inside the
    // applications folders.
    if (id == QLatin1String(".desktop") || id.startsWith(QLatin1Char('.')) || id.contains(QLatin1Char('/')))
        return std::nullopt;
    // Ids of entries in subfolders use "-" for the folder separator ("kde-org.app" is kde/org.app).
    QStringList relatives{id};
    // Every '-' is replaced at once: "a-b-c.desktop" is tried as a/b/c.desktop, never as
    // a-b/c.desktop.
    if (id.contains(QLatin1Char('-')))
        relatives << QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
    // Data folders are searched in their standard order. Within each folder the flat name is tried
    // before the subfolder form.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const QString& relative : std::as_const(relatives)) {
            const QString path = data + QStringLiteral("/applications/") + relative;
            if (!QFileInfo(path).isFile())
                continue;
            // The first entry found shadows the others, also when it hides the application.
            const Group entry = readGroup(path, QStringLiteral("Desktop Entry"));
            // Only the exact value "true" hides an entry.
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                return std::nullopt;
            const QString tryExec = unescapeValue(entry.value(QStringLiteral("TryExec")));
            // TryExec may be a name looked up in PATH or a path to an executable file. When it is
            // neither, the entry counts as not installed and later folders are not searched.
            if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
                !QFileInfo(tryExec).isExecutable())
                return std::nullopt;
            return path;
        }
    }
    return std::nullopt;
}

QString Workspace::applicationName(const QString& applicationId)
{
    const QString unknown = QStringLiteral("Unknown");
    if (applicationId.trimmed().isEmpty())
        return unknown;
    const std::optional<QString> path = desktopEntryPath(applicationId);
    if (!path)
        return unknown;
    const std::optional<Group> entry = parseGroup(*path, QStringLiteral("Desktop Entry"));
    if (!entry) {
        QString fileName = QFileInfo(*path).fileName();
        // The returned path always ends with ".desktop", since it is built from the normalised id,
        // so eight characters are removed.
        fileName.chop(qsizetype(sizeof(".desktop") - 1));
        return fileName;
    }
    // One line of plain text: an escaped line break or tab would stretch a menu entry.
    const QString name = localizedValue(*entry, QStringLiteral("Name")).value_or(QString()).simplified();
    return name.isEmpty() ? unknown : name;
}

QStringList Workspace::applicationsForScheme(const QString& scheme)
{
    // A scheme that cannot start a valid URL yields an empty list.
    const QUrl address(scheme + QStringLiteral("://"));
    if (scheme.isEmpty() || !address.isValid() || address.scheme().isEmpty())
        return {};
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    const QSet<QString> removed = removedAssociations(mimeType);

    QSet<QString> seen;
    QStringList found;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/applications");
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The id is derived from the relative path, so kde/org.app.desktop becomes
            // kde-org.app.desktop.
            const QString id = QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            // An id seen in an earlier data folder shadows the same id in later folders.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // The entry that counts for an id is the one the opener would start.
            if (desktopEntryPath(id) != path || removed.contains(id))
                continue;
            const Group entry = readGroup(path, QStringLiteral("Desktop Entry"));
            const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (types.contains(mimeType, Qt::CaseInsensitive))
                found << id;
        }
    }

    // Names are read once per id, because the comparator would otherwise reread entry files on
    // every comparison.
    QHash<QString, QString> names;
    for (const QString& id : std::as_const(found))
        names.insert(id, applicationName(id));
    std::sort(found.begin(), found.end(), [&names](const QString& a, const QString& b) {
        const int byName = names.value(a).compare(names.value(b), Qt::CaseInsensitive);
        // Equal names are ordered by id, so the order stays stable across calls.
        return byName != 0 ? byName < 0 : a < b;
    });
    // The default moves to the front only when it is among the listed applications.
    if (const std::optional<QString> preferred = defaultApplicationForScheme(scheme); preferred && found.contains(*preferred)) {
        found.removeOne(*preferred);
        found.prepend(*preferred);
    }
    return found;
}

QString Workspace::applicationIcon(const QString& applicationId)
{
    if (applicationId.trimmed().isEmpty())
        return {};
    const std::optional<QString> path = desktopEntryPath(applicationId);
    if (!path)
        return {};
    const QString icon = unescapeValue(readGroup(*path, QStringLiteral("Desktop Entry")).value(QStringLiteral("Icon")));
    if (icon.isEmpty())
        return {};
    // An absolute icon must be a readable regular file; otherwise nothing is returned.
    if (QFileInfo(icon).isAbsolute()) {
        const QFileInfo file(icon);
        return file.isFile() && file.isReadable() ? icon : QString();
    }
    // A theme name is a bare name; anything else would be a path relative to who knows where.
    if (icon.contains(QLatin1Char('/')) || icon.startsWith(QLatin1Char('.')))
        return {};
    return icon;
}

std::optional<QString> Workspace::entryProgram(const QString& desktopEntryPath)
{
    const Group entry = readGroup(desktopEntryPath, QStringLiteral("Desktop Entry"));
    const std::optional<QList<ExecToken>> tokens = tokenizeExec(unescapeValue(entry.value(QStringLiteral("Exec"))));
    if (!tokens || tokens->isEmpty())
        return std::nullopt;
    QString program = tokens->first().text;
    // Only the "%%" escape is applied to the program token. Other field codes in it stay as
    // written.
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    // A bare name is looked up in PATH, and no match leaves the program empty.
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    const QFileInfo file(program);
    if (program.isEmpty() || !file.isFile() || !file.isExecutable())
        return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<QStringList> Workspace::commandLine(const QString& desktopEntryPath, const QUrl& url)
{
    const Group entry = readGroup(desktopEntryPath, QStringLiteral("Desktop Entry"));
    // A missing Type counts as Application, and any other type is rejected.
    if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
        return std::nullopt;
    const std::optional<QList<ExecToken>> tokens = tokenizeExec(unescapeValue(entry.value(QStringLiteral("Exec"))));
    if (!tokens || tokens->isEmpty())
        return std::nullopt;

    const QString address = url.toString(QUrl::FullyEncoded);
    bool usedUrl = false;
    QStringList arguments;
    for (const ExecToken& token : *tokens) {
        // Field codes in quoted arguments stay literal; only "%%" becomes "%".
        if (token.quoted)
            arguments << QString(token.text).replace(QStringLiteral("%%"), QStringLiteral("%"));
        else
            arguments << expandArgument(token.text, address, usedUrl);
    }
    // Example: Exec="%i" expands to nothing and yields no command line.
    if (arguments.isEmpty())
        return std::nullopt;
    // Example: Exec="browser --new-window" gives browser, --new-window and the address.
    // Exec="browser %u" gives browser and the address.
    if (!usedUrl)
        arguments << address;

    QString program = arguments.first();
    // An absolute program is kept as written. A bare name is replaced by its PATH match, and no
    // match gives no command line.
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return std::nullopt;
    arguments.first() = program;
    return arguments;
}

}  // namespace platform
