#pragma once
// The data of one drag of our rows. Inside the program a drop reads only the internal type:
// the dragged identifiers after this run's token, one per line. Another program that asks
// for "text/uri-list" gets the rows as whole files, fetched at that moment (or earlier, once
// the drag leaves our window) into a fresh folder of the account's private Download area;
// the answer waits for them at most `waitBoundMs` and names only the files complete by then.
// A finished file is kept for the rest of the run, so a later drag of the same unchanged
// item answers at once. Main thread only.

#include "platform/ContentType.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class FilePromiseProvider : public QMimeData {
    Q_OBJECT

public:
    static constexpr QLatin1StringView internalType{"com.quandelmorrix.vantreldragdrop"};
    static constexpr QLatin1StringView uriListType{"text/uri-list"};

    // One dragged row: what it is fetched as (a Google document as its PDF form). `filename` is
    // already one safe path component.
    struct Promise {
        QString identifier;
        QDateTime modifiedTime;
        QString filename;
        qint64 size = -1;
    };

    // The random token of this run that marks our own drags in synthetic events.
    static const QByteArray& runToken();
    // How long a request for the files waits for them; a receiver gives up after about 5 s.
    static int waitBoundMs;

    FilePromiseProvider(QString account, QList<Promise> promises);
    ~FilePromiseProvider() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    const QList<Promise>& promises() const;
    QStringList identifiers() const;
    // Starts fetching every row not fetched yet.
    void startDownloads() const;
    // Stops the fetches still running; files already complete stay.
    void cancelDownloads() const;
    // Whether a receiver asked for the files.
    bool wasRequested() const;

    // The identifiers `data` carries under the internal type when it also carries this run's
    // token; nothing for anyone else's data.
    static std::optional<QStringList> ownIdentifiers(const QMimeData* data);
    // Forgets the files kept from earlier drags (their files stay until the folder is swept).
    static void forgetKeptFiles();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // Everything a fetch or a waiting request reads: X11's drag may delete this object (with its
    // QDrag) from inside that wait, so neither touches it.
    struct State;
    static void startDownloads(const std::shared_ptr<State>& state);
    static QByteArray uriList(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
