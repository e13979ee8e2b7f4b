#include "app/core/KQQuickLookService.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookServiceHelperMonitoring.h"
#include "app/core/handover/Encrypter.h"
#include "app/core/handover/QuickLookChannel.h"
#include "app/core/handover/QuickLookKeychainManager.h"
#include "app/core/handover/QuickLookMessages.h"
#include "app/core/handover/QuickViewItem.h"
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
        bool launch = false;
        bool ready = false;
        std::optional<QString> record;
    };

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

    std::shared_ptr<HandOver> enqueue(bool launch)
    {
        auto handOver = std::make_shared<HandOver>();
        handOver->launch = launch;
        m_queue.push_back(handOver);
        return handOver;
    }

    // Runs the hand-overs at the front whose record text is ready, one after the other.
    void runNext()
    {
        if (m_running || m_queue.empty() || !m_queue.front()->ready)
            return;
        std::shared_ptr<HandOver> handOver = m_queue.front();
        m_queue.pop_front();
        if (!handOver->launch && !isHelperRunning()) {
            runNext();
            return;
        }
        m_running = true;
        const QByteArray handOverKey = key();
        QJsonValue value = QJsonValue::Null;
        if (const auto box = handOver->record ? Encrypter::encrypt(*handOver->record, handOverKey) : std::nullopt)
            value = QString::fromLatin1(box->toBase64());
        QPointer<QuickLookState> self(this);
        QuickLookKeychainManager::shared().keychain().set(value, kRecordAccount, [self, handOver](bool, KQKeychain::Status) {
            // The store's worker; the message goes from the main thread, after the store.
            platform::MainQueue::async(self.data(), [self, handOver] {
                if (handOver->launch)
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
        connect(helper, &QProcess::readyReadStandardOutput, helper, [this, helper] {
            while (helper->canReadLine()) {
                if (helper->readLine().trimmed() == quicklookmessages::kReady && m_helper == helper)
                    m_helperReady = true;
            }
        });
        connect(helper, &QProcess::finished, helper, [this, helper] { forget(helper); });
        connect(helper, &QProcess::errorOccurred, helper, [this, helper](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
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

    QByteArray m_key;
    QPointer<QProcess> m_helper;
    std::deque<std::shared_ptr<QuickLookState::HandOver>> m_queue;
    bool m_running = false;
    bool m_helperReady = false;
};

// Makes the record now, or after a refresh of an expired token; then lets the queue run.
void prepare(const std::shared_ptr<QuickLookState::HandOver>& handOver, const KQProviderItem& item,
             const std::optional<QString>& browserIdentifier, bool expired)
{
    auto finish = [handOver, item, browserIdentifier] {
        handOver->record = KQQuickLookService::makeRecordJSON(item, browserIdentifier);
        handOver->ready = true;
        QuickLookState::shared().runNext();
    };
    if (!expired) {
        finish();
        return;
    }
    // Main thread, whatever the refresh answered.
    GeneralModel::shared().refreshCurrentAccessToken([finish](std::optional<bool>) { finish(); });
}

}  // namespace

void KQQuickLookService::open(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier)
{
    const std::optional<bool> expired = GeneralModel::shared().isCurrentAccessTokenExpired();
    if (!expired || !item)
        return;
    prepare(QuickLookState::shared().enqueue(true), *item, browserIdentifier, *expired);
}

void KQQuickLookService::update(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier)
{
    const std::optional<bool> expired = GeneralModel::shared().isCurrentAccessTokenExpired();
    if (!expired)
        return;
    if (!item) {
        postClose();
        return;
    }
    prepare(QuickLookState::shared().enqueue(false), *item, browserIdentifier, *expired);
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
    if (!record) {
        postClose();
        return;
    }
    auto handOver = QuickLookState::shared().enqueue(true);
    handOver->record = record;
    handOver->ready = true;
    QuickLookState::shared().runNext();
}

void KQQuickLookService::handOverSelection(const std::optional<QString>& record)
{
    if (!record) {
        postClose();
        return;
    }
    auto handOver = QuickLookState::shared().enqueue(false);
    handOver->record = record;
    handOver->ready = true;
    QuickLookState::shared().runNext();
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
