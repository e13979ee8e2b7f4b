#pragma once
// Opening addresses on the user's desktop. Web addresses go to the user's browser; addresses
// of the suite's own URL schemes go to the program that answers them (over the session bus
// while it runs, else by starting it); everything else is dropped, since any local process
// can hand us an address. Programs are started directly from their desktop entries, never
// through a shell. Any thread.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace platform {

class Workspace {
public:
    // Fire and forget: nothing reports whether the address was shown.
    static void open(const QUrl& url);

    // A web address in the user's browser, answering whether a browser or the desktop's
    // opener could be started. False for anything but http and https.
    static bool openInBrowser(const QUrl& url);
    // The same, and when the desktop's opener has to find a browser it is watched: `failed`
    // runs later, on the main thread, if it ends without having opened one. Main thread only.
    static bool openInBrowser(const QUrl& url, std::function<void()> failed);

    // Starts the desktop application `applicationId` (a desktop-file id, with or without
    // ".desktop") with `url` as one argument. False when it is not installed or cannot start.
    static bool openWithApplication(const QUrl& url, const QString& applicationId);

    // The suite's program that answers `url`'s scheme, by its identity; absent for others.
    static std::optional<QString> programForScheme(const QString& scheme);

    // The desktop-file id of the handler of a URL scheme ("x-scheme-handler/<scheme>"): the one
    // the mimeapps.list files choose, in their order of precedence; without a choice, as the
    // desktop's opener finds one, the first added association, else the first installed
    // application the defaults.list and mimeinfo.cache files name. Absent when none is installed.
    static std::optional<QString> defaultApplicationForScheme(const QString& scheme);

    // The browser web addresses go to: the user's pick, or without one (absent or empty) the
    // desktop's handler of http addresses, which is never stored so a later change of the
    // desktop's default still counts. Absent when neither is there.
    static std::optional<QString> webBrowser(const std::optional<QString>& chosen);

    // The installed entry file of a desktop-file id, the user's own first; absent when the id
    // is malformed, not installed or hidden.
    static std::optional<QString> desktopEntryPath(const QString& applicationId);

    // The display name of an installed desktop application: its Name in the user's language,
    // "Unknown" when the id is empty or not installed or the entry has no Name, and the entry's
    // file name without ".desktop" when the file cannot be read as a desktop entry. Plain text on
    // one line; never markup.
    static QString applicationName(const QString& applicationId);

    // The installed applications that open addresses of `scheme` (their MimeType lists
    // "x-scheme-handler/<scheme>"), as desktop-file ids: the user's default first, then by
    // display name. An id counts once, as its first entry in the data folders' order has it;
    // hidden entries and those the mimeapps.list files remove from the scheme are left out.
    static QStringList applicationsForScheme(const QString& scheme);

    // An installed application's icon as its entry names it: an absolute path of a readable
    // file (to be loaded as an image only) or a theme icon name; empty otherwise.
    static QString applicationIcon(const QString& applicationId);

    // The absolute path of the program an entry's Exec line starts; absent when the line is
    // missing or malformed or the program is not an executable file.
    static std::optional<QString> entryProgram(const QString& desktopEntryPath);

    // The program and arguments of the entry's Exec line with `url` standing for its URL
    // field code (appended when the line has none). Absent when the entry has no usable line.
    static std::optional<QStringList> commandLine(const QString& desktopEntryPath, const QUrl& url);
};

}  // namespace platform
