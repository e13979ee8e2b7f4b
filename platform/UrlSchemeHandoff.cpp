#include "platform/UrlSchemeHandoff.h"

#include "platform/BundleInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <optional>

namespace platform {
namespace {

constexpr int kLockTimeoutMs = 10000;
// Desktop entries and mimeapps.list are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxDesktopFileSize = 1 << 20;

// Rewrites a desktop file under a lock beside it, so two of our programs starting at once do
// not lose each other's lines, and atomically, so a reader never sees half a file. `change`
// receives the current text (empty when there is no file) and answers the new one, or
// nothing to leave the file as it is. Answers an empty text, or why it failed.
QString rewriteDesktopFile(const QString& path, const std::function<std::optional<QByteArray>(const QByteArray&)>& change)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create %1.").arg(folder);
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs))
        return QStringLiteral("Cannot lock %1.").arg(path);
    QByteArray current;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly) || existing.size() > kMaxDesktopFileSize)
            return QStringLiteral("Cannot read %1.").arg(path);
        current = existing.readAll();
    }
    const std::optional<QByteArray> next = change(current);
    if (!next || *next == current)
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*next) < 0 || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

// `text` (a mimeapps.list) with `entry` first among the added associations and the defaults of
// each of `mimeTypes`; the other lines as they were. Absent when the text is not UTF-8.
std::optional<QByteArray> withSchemeHandler(const QByteArray& text, const QString& entry, const QStringList& mimeTypes)
{
    const QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8() != text)
        return std::nullopt;
    QStringList lines = decoded.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const char* group : {"Added Associations", "Default Applications"}) {
        const QString header = QStringLiteral("[%1]").arg(QLatin1String(group));
        qsizetype begin = -1;
        for (qsizetype i = 0; i < lines.size() && begin < 0; ++i)
            if (lines.at(i).trimmed() == header)
                begin = i;
        if (begin < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << header;
            begin = lines.size() - 1;
        }
        // The group runs to the next header; its keys count from its first appearance only.
        qsizetype end = begin + 1;
        while (end < lines.size() && !lines.at(end).trimmed().startsWith(QLatin1Char('[')))
            ++end;
        for (const QString& mimeType : mimeTypes) {
            qsizetype at = -1;
            QStringList ids;
            for (qsizetype i = begin + 1; i < end && at < 0; ++i) {
                const QString line = lines.at(i).trimmed();
                const qsizetype equals = line.indexOf(QLatin1Char('='));
                if (equals > 0 && line.left(equals).trimmed() == mimeType) {
                    at = i;
                    ids = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                }
            }
            ids.removeAll(entry);
            ids.prepend(entry);
            const QString line = mimeType + QLatin1Char('=') + ids.join(QLatin1Char(';')) + QLatin1Char(';');
            if (at >= 0) {
                lines[at] = line;
                continue;
            }
            // After the group's last key, before the blank lines that close it.
            qsizetype insertAt = end;
            while (insertAt > begin + 1 && lines.at(insertAt - 1).trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, line);
            ++end;
        }
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Desktop entries quote an argument holding reserved characters and escape inside quotes.
QString quotedExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return argument;
    QString escaped;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        // "%" is a field code even inside quotes.
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
        escaped += c;
    }
    // The desktop file format unescapes "\\" once more before the Exec rules apply.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

UrlSchemeHandoff::UrlSchemeHandoff(QString identity, QStringList schemes, QObject* parent)
    : QObject(parent), identity_(std::move(identity)), schemes_(std::move(schemes))
{
    for (QString& scheme : schemes_)
        scheme = scheme.toLower();
}

UrlSchemeHandoff::~UrlSchemeHandoff()
{
    if (!registered_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(identity_);
}

bool UrlSchemeHandoff::accepts(const QUrl& url) const
{
    return url.isValid() && !url.scheme().isEmpty() && schemes_.contains(url.scheme().toLower());
}

QList<QUrl> UrlSchemeHandoff::urlsInArguments(const QStringList& arguments, const QStringList& schemes, bool redirects)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        if (schemes.contains(url.scheme(), Qt::CaseInsensitive) || (redirects && isReversedClientIdScheme(url.scheme())))
            urls << url;
    }
    return urls;
}

UrlSchemeHandoff::Role UrlSchemeHandoff::start(const QList<QUrl>& urls)
{
    QList<QUrl> ours;
    for (const QUrl& url : urls)
        if (accepts(url))
            ours << url;
    // Anything that is a URL is handed on: the running instance decides what it takes.
    QList<QUrl> handedOn;
    for (const QUrl& url : urls)
        if (url.isValid() && !url.scheme().isEmpty())
            handedOn << url;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Role::failed;

    // Two attempts: the running instance may end between our failed claim and the call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
            if (bus.registerService(identity_)) {
                registered_ = true;
                for (const QUrl& url : ours)
                    QTimer::singleShot(0, this, [this, url] { emit urlReceived(url); });
                return Role::primary;
            }
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
        }
        if (forward(handedOn))
            return Role::handedOff;
    }
    return Role::failed;
}

bool UrlSchemeHandoff::forward(const QList<QUrl>& urls) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(identity_).value())
        return false;
    // Without a URL the later start just asks the running instance to show itself.
    const QList<QUrl> toSend = urls;
    for (const QUrl& url : toSend) {
        QDBusMessage call = QDBusMessage::createMethodCall(identity_, QString::fromLatin1(kObjectPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("OpenURL"));
        call << url.toString(QUrl::FullyEncoded);
        const QDBusReply<bool> reply = bus.call(call, QDBus::Block, 10000);
        if (!reply.isValid())
            return false;
    }
    return true;
}

bool UrlSchemeHandoff::OpenURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!accepts(url))
        return false;
    // Delivered from the event loop, after the bus reply has gone out.
    QTimer::singleShot(0, this, [this, url] { emit urlReceived(url); });
    return true;
}

QString UrlSchemeHandoff::writeDesktopEntry(const QString& desktopId, const QString& name, const QString& executable,
                                            const QStringList& schemes)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || desktopId.startsWith(QLatin1Char('.')))
        return QStringLiteral("Invalid desktop entry name.");
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");

    QString mimeTypes;
    for (const QString& scheme : schemes)
        mimeTypes += QStringLiteral("x-scheme-handler/%1;").arg(scheme.toLower());
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=%1\n").arg(QString(name).remove(QLatin1Char('\n')));
    text += QStringLiteral("Exec=%1 %u\n").arg(quotedExecArgument(executable));
    text += QStringLiteral("MimeType=%1\n").arg(mimeTypes);

    const QString entry = directory + QLatin1Char('/') + desktopId + QStringLiteral(".desktop");
    if (QString error = rewriteDesktopFile(entry, [&](const QByteArray&) { return text.toUtf8(); }); !error.isEmpty())
        return error;
    // xdg-open finds scheme handlers through the folder's MIME cache, when the tool exists.
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!updater.isEmpty())
        QProcess::execute(updater, {directory});
    return registerSchemeHandler(desktopId, schemes);
}

QString UrlSchemeHandoff::registerSchemeHandler(const QString& desktopId, const QStringList& schemes)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || desktopId.startsWith(QLatin1Char('.')))
        return QStringLiteral("Invalid desktop entry name.");
    QStringList mimeTypes;
    for (const QString& scheme : schemes)
        mimeTypes << QStringLiteral("x-scheme-handler/") + scheme.toLower();
    if (mimeTypes.isEmpty())
        return {};
    // GIO (and so the browsers that open custom schemes through it) finds a scheme's handler
    // only through mimeapps.list or a MIME cache, not through the entry's MimeType alone.
    const QString list =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    const QString entry = desktopId + QStringLiteral(".desktop");
    QString refusal;
    const QString error = rewriteDesktopFile(list, [&](const QByteArray& current) {
        std::optional<QByteArray> next = withSchemeHandler(current, entry, mimeTypes);
        if (!next)
            refusal = QStringLiteral("%1 is not UTF-8 text: it was left as it is.").arg(list);
        return next;
    });
    return error.isEmpty() ? refusal : error;
}

}  // namespace platform
