#include "platform/UrlSchemeHandoff.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace platform {
namespace {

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

QList<QUrl> UrlSchemeHandoff::urlsInArguments(const QStringList& arguments, const QStringList& schemes)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && schemes.contains(url.scheme(), Qt::CaseInsensitive))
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
        if (forward(ours))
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
    if (!QDir().mkpath(directory))
        return QStringLiteral("Cannot create %1.").arg(directory);

    QString mimeTypes;
    for (const QString& scheme : schemes)
        mimeTypes += QStringLiteral("x-scheme-handler/%1;").arg(scheme.toLower());
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=%1\n").arg(QString(name).remove(QLatin1Char('\n')));
    text += QStringLiteral("Exec=%1 %u\n").arg(quotedExecArgument(executable));
    text += QStringLiteral("MimeType=%1\n").arg(mimeTypes);

    QSaveFile file(directory + QLatin1Char('/') + desktopId + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
    // xdg-open finds scheme handlers through the folder's MIME cache, when the tool exists.
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!updater.isEmpty())
        QProcess::execute(updater, {directory});
    return {};
}

}  // namespace platform
