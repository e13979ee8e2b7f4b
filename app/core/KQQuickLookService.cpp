#include "app/core/KQQuickLookService.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookServiceHelperMonitoring.h"
#include "app/core/handover/Encrypter.h"
#include "app/core/handover/QuickLookChannel.h"
#include "app/core/handover/QuickLookKeychainManager.h"
#include "app/core/handover/QuickLookMessages.h"
#include "app/core/handover/QuickViewItem.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/MainQueue.h"
#include "platform/SealedBox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonValue>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>

#include <deque>
#include <memory>

namespace {

const QString kRecordAccount = QString::fromLatin1(quicklookmessages::kRecordAccount);

// How long quitting waits for the helper to end and for the record's removal.
constexpr int kQuitWaitMs = 2000;

void postClose()
{
    platform::DistributedNotificationCenter::post(QString::fromLatin1(quicklookmessages::kClose));
}

// The hidden instance: the key, the helper's process and the hand-overs waiting their turn.
class QuickLookState : public QObject {
public:
    struct HandOver {
        enum class Kind { launch, selection, close, removeRecord };
        Kind kind = Kind::selection;
        bool ready = false;
        // Replaced by a newer request, or its account is no longer the selected one.
        bool dropped = false;
        // The account asked for: its file and its token, or nothing.
        std::shared_ptr<GDatabaseManager> account;
        std::optional<QString> record;
    };
    using Kind = HandOver::Kind;

    static QuickLookState& shared()
    {
        static QuickLookState* state = new QuickLookState(QCoreApplication::instance());
        return *state;
    }

    // The helper's handlers point back here: it goes first.
    ~QuickLookState() override { endHelper(); }

    QByteArray key()
    {
        if (m_key.isEmpty())
            m_key = platform::SealedBox::makeKey();
        return m_key;
    }

    // A request of the user's. One still waiting for its token is dropped: the newer one says
    // what is wanted now, and takes over a Quick Look so that the preview still opens.
    std::shared_ptr<HandOver> enqueue(Kind kind)
    {
        auto handOver = std::make_shared<HandOver>();
        handOver->kind = kind;
        for (const std::shared_ptr<HandOver>& waiting : m_queue) {
            if (waiting->ready)
                continue;
            waiting->dropped = true;
            waiting->ready = true;
            if (waiting->kind == Kind::launch && kind == Kind::selection)
                handOver->kind = Kind::launch;
        }
        m_queue.push_back(handOver);
        return handOver;
    }

    // Runs the hand-overs at the front whose record text is ready, one after the other.
    void runNext()
    {
        while (!m_running && !m_queue.empty() && m_queue.front()->ready) {
            std::shared_ptr<HandOver> handOver = m_queue.front();
            m_queue.pop_front();
            if (handOver->dropped)
                continue;
            switch (handOver->kind) {
            case Kind::close:
                close();
                continue;
            case Kind::removeRecord:
                // A helper started since reads the record that is there now, and removes it.
                if (!isHelperRunning())
                    removeRecord();
                continue;
            case Kind::selection:
                if (!isHelperRunning())
                    continue;
                break;
            case Kind::launch:
                break;
            }
            store(handOver);
        }
    }

    bool isHelperRunning() const { return m_helper && m_helper->state() != QProcess::NotRunning; }
    qint64 helperProcessId() const { return isHelperRunning() ? m_helper->processId() : 0; }

    void openURL()
    {
        const QByteArray url = QByteArray(quicklookmessages::kOpen);
        if (isHelperRunning()) {
            m_helper->write(QuickLookChannel::urlMessage(QUrl::fromEncoded(url)));
            return;
        }
        KQQuickLookServiceHelperMonitoring::shared();
        auto* helper = new QProcess(this);
        helper->setProgram(helperProgram());
        helper->setArguments({QString::fromLatin1(url)});
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helperReady = false;
        m_helperFailure.reset();
        connect(helper, &QProcess::readyReadStandardOutput, helper, [this, helper] { readHelper(helper); });
        connect(helper, &QProcess::finished, helper, [this, helper](int code, QProcess::ExitStatus status) {
            readHelper(helper);
            if (m_helper == helper && (status == QProcess::CrashExit || code != 0))
                helperFailed(failureText(status, code));
            forget(helper);
        });
        connect(helper, &QProcess::errorOccurred, helper, [this, helper](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            if (m_helper == helper)
                helperFailed(QCoreApplication::translate("KQQuickLookService",
                                                         "The preview could not open: its helper %1 could not be "
                                                         "started (%2).")
                                 .arg(helper->program(), helper->errorString()));
            forget(helper);
        });
        m_helper = helper;
        helper->start();
        // Queued by QProcess until the process has started.
        helper->write(QuickLookChannel::helloMessage(key(), QDBusConnection::sessionBus().baseService()));
    }

    void forget(QProcess* helper)
    {
        if (m_helper == helper)
            m_helper = nullptr;
        helper->deleteLater();
    }

    void endHelper()
    {
        if (!m_helper)
            return;
        QProcess* helper = m_helper;
        m_helper = nullptr;
        helper->closeWriteChannel();
        if (helper->state() != QProcess::NotRunning && !helper->waitForFinished(kQuitWaitMs))
            helper->kill();
        helper->waitForFinished(kQuitWaitMs);
        delete helper;
    }

    QString helperProgram() const
    {
        if (!m_helperProgram.isEmpty())
            return m_helperProgram;
        return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(quicklookmessages::kHelperProgramName));
    }

    QString m_helperProgram;

private:
    using QObject::QObject;

    void close()
    {
        postClose();
        // A helper still starting cannot hear it yet: the end of its channel ends it too, as at
        // quit. It counts as running until it has ended: on its way out it removes the record,
        // which must not be the next one's.
        if (isHelperRunning())
            m_helper->closeWriteChannel();
    }

    // Seals and stores the record, then tells the helper; the next hand-over waits for both.
    void store(const std::shared_ptr<HandOver>& handOver)
    {
        m_running = true;
        const QByteArray handOverKey = key();
        QJsonValue value = QJsonValue::Null;
        if (const auto box = handOver->record ? Encrypter::encrypt(*handOver->record, handOverKey) : std::nullopt)
            value = QString::fromLatin1(box->toBase64());
        QPointer<QuickLookState> self(this);
        QuickLookKeychainManager::shared().keychain().set(value, kRecordAccount, [self, handOver](bool, KQKeychain::Status) {
            // The store's worker; the message goes from the main thread, after the store.
            platform::MainQueue::async(self.data(), [self, handOver] {
                if (handOver->kind == Kind::launch)
                    KQQuickLookService::openQuickLookURL();
                else if (self->isHelperRunning() && self->m_helperReady)
                    platform::DistributedNotificationCenter::post(QString::fromLatin1(quicklookmessages::kNewSelection));
                else if (self->isHelperRunning())
                    // A helper still starting would miss the notification; its channel keeps
                    // the request until it reads it.
                    KQQuickLookService::openQuickLookURL();
                self->m_running = false;
                self->runNext();
            });
        });
    }

    void removeRecord()
    {
        m_running = true;
        QPointer<QuickLookState> self(this);
        QuickLookKeychainManager::shared().keychain().removeObject(kRecordAccount, [self](bool, KQKeychain::Status) {
            platform::MainQueue::async(self.data(), [self] {
                self->m_running = false;
                self->runNext();
            });
        });
    }

    void readHelper(QProcess* helper)
    {
        while (helper->canReadLine()) {
            const QByteArray line = helper->readLine().trimmed();
            if (m_helper != helper)
                continue;
            if (line == quicklookmessages::kReady)
                m_helperReady = true;
            else if (line.startsWith(quicklookmessages::kFailed))
                m_helperFailure = QString::fromUtf8(line.mid(qstrlen(quicklookmessages::kFailed))).trimmed();
        }
    }

    QString failureText(QProcess::ExitStatus status, int code) const
    {
        if (m_helperFailure)
            return QCoreApplication::translate("KQQuickLookService", "The preview could not open: %1").arg(*m_helperFailure);
        if (status == QProcess::CrashExit)
            return QCoreApplication::translate("KQQuickLookService", "The preview helper %1 quit unexpectedly (signal %2).")
                .arg(QString::fromLatin1(quicklookmessages::kHelperProgramName))
                .arg(code);
        return QCoreApplication::translate("KQQuickLookService", "The preview helper %1 quit unexpectedly (exit code %2).")
            .arg(QString::fromLatin1(quicklookmessages::kHelperProgramName))
            .arg(code);
    }

    // Space did nothing visible: the banner says why, and no record waits for a helper that
    // will not come.
    void helperFailed(const QString& message)
    {
        GDatabaseManager::notifyError(platform::Error{QString::fromLatin1(KQQuickLookService::kErrorDomain), 1, message, {}});
        auto removal = std::make_shared<HandOver>();
        removal->kind = Kind::removeRecord;
        removal->ready = true;
        m_queue.push_back(removal);
        runNext();
    }

    QByteArray m_key;
    QPointer<QProcess> m_helper;
    std::deque<std::shared_ptr<QuickLookState::HandOver>> m_queue;
    bool m_running = false;
    bool m_helperReady = false;
    // The cause the helper gave before it ended, if it gave one.
    std::optional<QString> m_helperFailure;
};

// Asks for a hand-over of the selected account's row; a close when there is no row.
void request(QuickLookState::Kind kind, const std::optional<KQProviderItem>& item,
             const std::optional<QString>& browserIdentifier, bool expired)
{
    QuickLookState& state = QuickLookState::shared();
    // From the first Quick Look on, closing a window closes the preview, also one still to come.
    if (kind == QuickLookState::Kind::launch)
        KQQuickLookServiceHelperMonitoring::shared();
    const std::shared_ptr<QuickLookState::HandOver> handOver = state.enqueue(item ? kind : QuickLookState::Kind::close);
    handOver->account = GeneralModel::shared().currentDatabaseManager();
    auto finish = [handOver, item, browserIdentifier] {
        if (handOver->dropped)
            return;
        // The row and the token must be of one account: the one asked for, still selected.
        if (GeneralModel::shared().currentDatabaseManager() != handOver->account)
            handOver->dropped = true;
        else if (item)
            handOver->record = KQQuickLookService::makeRecordJSON(item, browserIdentifier);
        handOver->ready = true;
        QuickLookState::shared().runNext();
    };
    if (!item || !expired) {
        finish();
        return;
    }
    // Main thread, whatever the refresh answered.
    GeneralModel::shared().refreshCurrentAccessToken([finish](std::optional<bool>) { finish(); });
}

// A record made elsewhere, or a close without one.
void handOver(QuickLookState::Kind kind, const std::optional<QString>& record)
{
    QuickLookState& state = QuickLookState::shared();
    if (kind == QuickLookState::Kind::launch && record)
        KQQuickLookServiceHelperMonitoring::shared();
    const std::shared_ptr<QuickLookState::HandOver> handOver = state.enqueue(record ? kind : QuickLookState::Kind::close);
    handOver->record = record;
    handOver->ready = true;
    state.runNext();
}

}  // namespace

void KQQuickLookService::open(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier)
{
    const std::optional<bool> expired = GeneralModel::shared().isCurrentAccessTokenExpired();
    if (!expired || !item)
        return;
    request(QuickLookState::Kind::launch, item, browserIdentifier, *expired);
}

void KQQuickLookService::update(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier)
{
    const std::optional<bool> expired = GeneralModel::shared().isCurrentAccessTokenExpired();
    if (!expired)
        return;
    request(QuickLookState::Kind::selection, item, browserIdentifier, *expired);
}

std::optional<QString> KQQuickLookService::makeRecordJSON(const std::optional<KQProviderItem>& item,
                                                          const std::optional<QString>& browserIdentifier)
{
    if (!item)
        return std::nullopt;
    const QuickViewItem record =
        QuickViewItem::make(item->itemIdentifier, item->webViewLink(), item->filenameNoExt, browserIdentifier,
                            GeneralModel::shared().currentAccessToken().value_or(QString()));
    return QString::fromUtf8(record.toJson());
}

void KQQuickLookService::handOverAndLaunch(const std::optional<QString>& record)
{
    handOver(QuickLookState::Kind::launch, record);
}

void KQQuickLookService::handOverSelection(const std::optional<QString>& record)
{
    handOver(QuickLookState::Kind::selection, record);
}

void KQQuickLookService::close()
{
    handOver(QuickLookState::Kind::close, std::nullopt);
}

void KQQuickLookService::openQuickLookURL()
{
    QuickLookState::shared().openURL();
}

QByteArray KQQuickLookService::handOverKey()
{
    return QuickLookState::shared().key();
}

QString KQQuickLookService::helperProgram()
{
    return QuickLookState::shared().helperProgram();
}

void KQQuickLookService::setHelperProgram(const QString& path)
{
    QuickLookState::shared().m_helperProgram = path;
}

bool KQQuickLookService::isHelperRunning()
{
    return QuickLookState::shared().isHelperRunning();
}

qint64 KQQuickLookService::helperProcessId()
{
    return QuickLookState::shared().helperProcessId();
}

void KQQuickLookService::removeLeftoverRecord(std::function<void()> done)
{
    QuickLookKeychainManager::shared().keychain().removeObject(kRecordAccount, [done](bool, KQKeychain::Status) {
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [done] {
            if (done)
                done();
        });
    });
}

void KQQuickLookService::applicationWillTerminate()
{
    QuickLookState::shared().endHelper();
    // The store's worker answers; the main thread only waits, briefly.
    auto removed = std::make_shared<QSemaphore>();
    QuickLookKeychainManager::shared().keychain().removeObject(kRecordAccount,
                                                               [removed](bool, KQKeychain::Status) { removed->release(); });
    removed->tryAcquire(1, kQuitWaitMs);
}
