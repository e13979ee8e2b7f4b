#pragma once
// Runs AsyncOperations in the order they were added, at most maxConcurrentOperationCount
// at once. An operation holds its slot from start() until it reports finished, so an
// asynchronous one keeps it while its callback is outstanding. An operation cancelled
// while waiting is started without waiting for a slot (it does no work, only its
// cleanup) and leaves the queue as soon as it finishes. start() runs on a thread of the
// queue's own pool; the queue keeps its operations alive until they finish.

#include "platform/AsyncOperation.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace platform {

class OperationQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;  // no limit

    explicit OperationQueue(QString name = {}, QObject* parent = nullptr);
    ~OperationQueue() override;

    QString name() const;

    int maxConcurrentOperationCount() const;
    // A count below 1 means no limit.
    void setMaxConcurrentOperationCount(int count);

    void addOperation(std::shared_ptr<AsyncOperation> operation);
    void cancelAllOperations();

    // Queued and running operations, in the order they were added.
    std::vector<std::shared_ptr<AsyncOperation>> operations() const;
    int operationCount() const;
    int executingCount() const;

signals:
    // Emitted on the thread where an operation was added or finished.
    void operationCountChanged();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
