#pragma once
// The helper's reader of hand-overs: holds the key the main application sent, and reads,
// opens and removes the stored record for each open request or selection change, one at a
// time in the order they came. The record is removed only while it still holds the bytes that
// were read, so a newer one stored meanwhile waits for its own message. Owned by the
// application delegate. Main thread only; the keychain work runs on its store's worker.

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <deque>
#include <optional>

class KQQuickLookPanel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<QByteArray> key;

    // The open request: shows the record, if it opens.
    void open();
    // A changed selection: shows the record, or closes the panel when it does not open.
    void changeSelection();

    // No task running or waiting.
    bool isIdle() const { return !m_running && m_tasks.empty(); }

signals:
    void idle();

private:
    enum class Task { open, selection };
    void enqueue(Task task);
    void runNext();
    void read(Task task, std::optional<QJsonValue> value);
    void finish(std::optional<QJsonValue> value);

    std::deque<Task> m_tasks;
    bool m_running = false;
};
