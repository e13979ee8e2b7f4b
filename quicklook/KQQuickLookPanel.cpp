/*
 * Runs open and selection tasks one at a time. enqueue appends a task and calls runNext, which
 * starts the front task only when none is running and reads the record from the keychain, hopping
 * back to the main thread into read. read decodes the record with the key and hands it to the
 * preview. finish then removes the record if it is unchanged, and on the main thread clears
 * m_running and starts the next task. A queue found empty emits idle.
 */
#include "quicklook/KQQuickLookPanel.h"

#include "app/core/handover/Encrypter.h"
#include "app/core/handover/QuickLookKeychainManager.h"
#include "app/core/handover/QuickLookMessages.h"
#include "app/core/handover/QuickViewGoogleItem.h"
#include "platform/MainQueue.h"
#include "quicklook/KQQuickLookPreviewPanel.h"

#include <QPointer>

namespace {

const QString kRecordAccount = QString::fromLatin1(quicklookmessages::kRecordAccount);

// Absent unless the stored value is a string of strictly valid base64. For example, a number, or
// text containing a character outside base64, gives absent.
std::optional<QByteArray> boxOf(const std::optional<QJsonValue>& value)
{
    if (!value || !value->isString())
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(value->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(decoded.decoded) : std::nullopt;
}

}  // namespace

void KQQuickLookPanel::open()
{
    enqueue(Task::open);
}

void KQQuickLookPanel::changeSelection()
{
    enqueue(Task::selection);
}

void KQQuickLookPanel::enqueue(Task task)
{
    m_tasks.push_back(task);
    runNext();
}

void KQQuickLookPanel::runNext()
{
    if (m_running)
        return;
    if (m_tasks.empty()) {
        // Emitted whenever runNext finds no work, which after an enqueue means the last running
        // task has just finished.
        emit idle();
        return;
    }
    m_running = true;
    const Task task = m_tasks.front();
    m_tasks.pop_front();
    // The callbacks carry a QPointer and pass self.data() as the context of each main-thread hop,
    // rather than capturing a raw this.
    QPointer<KQQuickLookPanel> self(this);
    QuickLookKeychainManager::shared().keychain().object(
        kRecordAccount, [self, task](std::optional<QJsonValue> value, KQKeychain::Status) {
            platform::MainQueue::async(self.data(), [self, task, value] { self->read(task, value); });
        });
}

void KQQuickLookPanel::read(Task task, std::optional<QJsonValue> value)
{
    const std::optional<QByteArray> box = boxOf(value);
    // Without a base64 record or a key, nothing reaches the preview, not even a closing selection.
    // A record that fails to decrypt or decode still sends an empty selection, which the header
    // says closes the panel.
    if (box && key) {
        std::optional<QuickViewGoogleItem> item;
        if (const std::optional<QString> text = Encrypter::decrypt(*box, *key))
            item = QuickViewGoogleItem::decode(text->toUtf8());
        if (task == Task::selection)
            KQQuickLookPreviewPanel::changeSelection(item);
        else if (item)
            KQQuickLookPreviewPanel::open(*item);
    }
    finish(value);
}

void KQQuickLookPanel::finish(std::optional<QJsonValue> value)
{
    QPointer<KQQuickLookPanel> self(this);
    auto done = [self] {
        platform::MainQueue::async(self.data(), [self] {
            self->m_running = false;
            self->runNext();
        });
    };
    // With nothing stored there is nothing to remove, so the task ends at once.
    if (!value) {
        done();
        return;
    }
    // The keychain cannot compare and delete in one step: read again just before the removal.
    KQKeychain& keychain = QuickLookKeychainManager::shared().keychain();
    keychain.object(kRecordAccount, [value, done, &keychain](std::optional<QJsonValue> current, KQKeychain::Status) {
        // The whole JSON value is compared. A record stored by the main application after the
        // first read differs, so it is kept for the task its own message queues.
        if (current != value) {
            done();
            return;
        }
        // The store's worker: this removal queues behind nothing but itself.
        keychain.removeObject(kRecordAccount, [done](bool, KQKeychain::Status) { done(); });
    });
}
