#pragma once
// Single instance per program and URL hand-off over the session bus. The first instance of
// a program owns the bus name of its identity and receives URLs of its schemes; a later
// instance started with URLs hands them to the first and exits. The running instance takes
// only URLs whose scheme it registered: a later start may know fewer schemes (the sign-in
// redirect's comes with the OAuth client, which the desktop's start may lack), so the caller
// picks what to hand on. Main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class UrlSchemeHandoff : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quandelmorrix.drivetovra.UrlHandoff")

public:
    static constexpr const char* kObjectPath = "/com/quandelmorrix/drivetovra/UrlHandoff";
    static constexpr const char* kInterface = "com.quandelmorrix.drivetovra.UrlHandoff";

    enum class Role {
        primary,    // this process owns the name and will emit urlReceived
        handedOff,  // another instance took the URLs: this one should exit
        failed,     // no session bus, or the name could be neither owned nor reached
    };

    // `identity` is the program's bus name ("com.quandelmorrix.drivetovra").
    UrlSchemeHandoff(QString identity, QStringList schemes, QObject* parent = nullptr);
    ~UrlSchemeHandoff() override;

    // Becomes the single instance, or hands `urls` to the running one, which takes those of
    // its schemes. A primary instance delivers those of its own schemes among `urls` through
    // urlReceived from the event loop.
    Role start(const QList<QUrl>& urls = {});

    bool accepts(const QUrl& url) const;
    // The arguments that are URLs of one of `schemes`, or whose scheme has the form of a
    // reversed client identifier when `redirects` is set, in order.
    static QList<QUrl> urlsInArguments(const QStringList& arguments, const QStringList& schemes, bool redirects = false);

    // Writes <XDG_DATA_HOME>/applications/<desktopId>.desktop declaring `executable` the
    // handler of `schemes`, and registers it (registerSchemeHandler). Answers an empty text,
    // or why it failed.
    static QString writeDesktopEntry(const QString& desktopId, const QString& name, const QString& executable,
                                     const QStringList& schemes);
    // Makes the installed entry <desktopId>.desktop the user's handler of `schemes` in the user's
    // mimeapps.list (added association and default), where both GIO and xdg-utils look; the
    // file's other lines stay as they are. Answers an empty text, or why it failed.
    static QString registerSchemeHandler(const QString& desktopId, const QStringList& schemes);

signals:
    void urlReceived(const QUrl& url);

public slots:
    // Called over the bus by a later instance. Answers whether the URL was taken.
    Q_SCRIPTABLE bool OpenURL(const QString& url);

private:
    bool forward(const QList<QUrl>& urls) const;

    QString identity_;
    QStringList schemes_;
    bool registered_ = false;
};

}  // namespace platform
