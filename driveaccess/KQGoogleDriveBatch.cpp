// performBatchActions of KQGoogleDrive: pending item changes sorted into Drive batch
// requests of deletions, updates and permission removals, in two flows.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/BatchRequest.h"
#include "googleapi/DriveError.h"
#include "googleapi/MutationQueries.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

using googleapi::BatchPartResponse;
using googleapi::BatchRequest;
using googleapi::DriveQuery;

namespace {

// One call of a flow, for the item it changes.
struct BatchCall {
    QString identifier;
    DriveQuery query;
    int retries = 0;  // how often Drive already turned it away with a rate limit
};

}  // namespace

struct KQGoogleDrive::BatchFlow {
    // The calls per batch, each at most BatchRequest::maxCalls long.
    QList<QList<BatchCall>> batches;
    qsizetype next = 0;
    std::chrono::milliseconds delayBeforeNext{0};  // the backoff before a batch of retried calls
    bool renewedToken = false;  // parts refused for their token renew it once per flow
    std::optional<platform::Error> error;  // the first error of the flow
    QMap<QString, platform::Error> failedItems;
    BatchCompletion completion;
};

namespace {

struct UpdateDescription {
    QString identifier;
    std::optional<bool> trash;
    std::optional<bool> starred;
    std::optional<QString> fromParentIdentifier;
    std::optional<QString> toParentIdentifier;
    std::optional<QString> rename;

    bool hasChanges() const { return trash || starred || fromParentIdentifier || toParentIdentifier || rename; }
    bool operator==(const UpdateDescription&) const = default;
};

// Drive's name for the root where the data layer may use the file provider's.
QString driveParent(const QString& parent)
{
    return parent == KQGoogleDrive::fileProviderRootIdentifier ? QString(KQGoogleDrive::rootGenericIdentifier) : parent;
}

DriveQuery updateQuery(const UpdateDescription& description)
{
    googleapi::File metadata;
    metadata.trashed = description.trash;
    metadata.starred = description.starred;
    metadata.name = description.rename;
    // A parent changes only when both ends of the move are known.
    if (description.fromParentIdentifier && description.toParentIdentifier)
        return googleapi::queries::filesUpdate(description.identifier, metadata,
                                               driveParent(*description.toParentIdentifier),
                                               driveParent(*description.fromParentIdentifier));
    return googleapi::queries::filesUpdate(description.identifier, metadata);
}

// Drive refuses batches of more than BatchRequest::maxCalls calls: split, keeping the order.
QList<QList<BatchCall>> inBatches(const QList<BatchCall>& calls)
{
    QList<QList<BatchCall>> batches;
    for (qsizetype start = 0; start < calls.size(); start += BatchRequest::maxCalls)
        batches.append(calls.mid(start, BatchRequest::maxCalls));
    return batches;
}

// A part Drive turned away for going too fast, not for what it asks.
bool isRateLimited(const BatchPartResponse& part)
{
    if (!part.error || part.status >= 500)
        return false;
    return googleapi::isRetryableStatus(
        part.status, part.error->userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString());
}

bool isOne(const std::optional<qint64>& value)
{
    return value && *value == 1;
}

}  // namespace

void KQGoogleDrive::performBatchActions(const QList<std::shared_ptr<ItemActionProtocol>>& actions,
                                        const std::optional<QString>& permissionID, BatchCompletion completion)
{
    QList<QString> deletions;
    QSet<QString> deleteSet;
    QList<QString> removals;
    QSet<QString> removeSet;
    for (const auto& action : actions) {
        const QString identifier = action->identifier();
        if (isOne(action->toDelete()) && !deleteSet.contains(identifier)) {
            deleteSet.insert(identifier);
            deletions.append(identifier);
        }
        if (isOne(action->toRemove()) && !removeSet.contains(identifier)) {
            removeSet.insert(identifier);
            removals.append(identifier);
        }
    }
    QList<UpdateDescription> updates;
    for (const auto& action : actions) {
        if (deleteSet.contains(action->identifier()))
            continue;
        UpdateDescription description;
        description.trash = action->trashed();
        description.starred = action->starred();
        if (action->parentIdentifier()) {
            description.fromParentIdentifier = action->original_parentIdentifier();
            description.toParentIdentifier = action->parentIdentifier();
        }
        description.rename = action->newname();
        if (!description.hasChanges())
            continue;
        description.identifier = action->identifier();
        if (!updates.contains(description))
            updates.append(description);
    }

    // First flow: deletions, then updates, each kind in batches of its own, one after the other.
    QList<BatchCall> deleteCalls;
    for (const QString& identifier : deletions)
        deleteCalls.append({identifier, googleapi::queries::filesDelete(identifier)});
    QList<BatchCall> updateCalls;
    for (const UpdateDescription& description : updates)
        updateCalls.append({description.identifier, updateQuery(description)});
    auto first = std::make_shared<BatchFlow>();
    first->batches = inBatches(deleteCalls) + inBatches(updateCalls);
    first->completion = completion;

    // Second flow: removals of the account's own permission; without one they are dropped.
    auto second = std::make_shared<BatchFlow>();
    second->completion = std::move(completion);
    if (permissionID) {
        QList<BatchCall> removeCalls;
        for (const QString& identifier : removals)
            removeCalls.append({identifier, googleapi::queries::permissionsDelete(identifier, *permissionID)});
        second->batches = inBatches(removeCalls);
    }

    sendBatches(std::move(first));
    sendBatches(std::move(second));
}

void KQGoogleDrive::sendBatches(std::shared_ptr<BatchFlow> flow)
{
    if (flow->next >= flow->batches.size()) {
        if (!flow->batches.isEmpty())
            fetchStartPageToken();
        BatchCompletion completion = std::move(flow->completion);
        completion(flow->error, flow->failedItems);
        return;
    }
    auto service = this->service();
    if (!service) {
        // Nothing can be sent: every item left is reported as failed, never as done.
        const platform::Error error = errorNotAuthorizedProperly();
        for (; flow->next < flow->batches.size(); ++flow->next) {
            for (const auto& call : flow->batches[flow->next])
                flow->failedItems.insert(call.identifier, error);
        }
        if (!flow->error)
            flow->error = error;
        BatchCompletion completion = std::move(flow->completion);
        completion(flow->error, flow->failedItems);
        return;
    }
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    if (flow->delayBeforeNext.count() > 0) {
        const std::chrono::milliseconds delay = std::exchange(flow->delayBeforeNext, std::chrono::milliseconds(0));
        QTimer::singleShot(delay, service.get(), [weak, flow] {
            if (auto self = weak.lock())
                self->sendBatches(flow);
        });
        return;
    }
    const QList<BatchCall> calls = flow->batches[flow->next++];
    BatchRequest request;
    QList<QString> contentIds;  // per call
    for (qsizetype i = 0; i < calls.size(); ++i) {
        contentIds.append(QStringLiteral("item-%1").arg(i + 1));
        request.add(contentIds.last(), calls[i].query);
    }
    // Parts turned away for a rate limit go again in a later batch, with the backoff and the
    // number of tries of a single request; only then do they count as failed.
    const bool retry = service->isRetryEnabled();
    const googleapi::RetryPolicy policy = service->retryPolicy();
    // Between batches the flow holds this object weakly: once it is gone, nothing more is sent.
    request.execute(*service, [weak, flow, calls, contentIds, retry, policy](QHash<QString, BatchPartResponse> parts,
                                                                             std::optional<platform::Error> error) {
        std::optional<platform::Error> batchError;
        QList<BatchCall> again;
        QList<BatchCall> refusedToken;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const BatchPartResponse part = parts.value(contentIds[i]);
            const std::optional<platform::Error> itemError = error ? error : part.error;
            if (!itemError)
                continue;
            if (!error && retry && calls[i].retries < policy.maxRetries && isRateLimited(part)) {
                again.append(calls[i]);
                ++again.last().retries;
                continue;
            }
            if (!error && part.status == 401 && !flow->renewedToken) {
                refusedToken.append(calls[i]);
                continue;
            }
            flow->failedItems.insert(calls[i].identifier, *itemError);
            if (!batchError)
                batchError = itemError;
        }
        if (!flow->error)
            flow->error = error ? error : batchError;
        if (!again.isEmpty()) {
            const int tries = std::max_element(again.cbegin(), again.cend(), [](const auto& a, const auto& b) {
                                  return a.retries < b.retries;
                              })->retries;
            flow->batches.insert(flow->next, again);
            flow->delayBeforeNext = policy.delayBeforeRetry(tries - 1);
        }
        auto self = weak.lock();
        if (!self)
            return;
        self->fetchStartPageToken();
        if (refusedToken.isEmpty()) {
            self->sendBatches(flow);
            return;
        }
        // Drive no longer takes the token: renewed once, those calls go again; a renewal
        // that fails is their error.
        flow->renewedToken = true;
        const auto current = self->service();
        const auto authorizer = current ? current->authorizer() : nullptr;
        if (!authorizer) {
            for (const BatchCall& call : std::as_const(refusedToken))
                flow->failedItems.insert(call.identifier, googleapi::notAuthorizedError());
            if (!flow->error)
                flow->error = googleapi::notAuthorizedError();
            self->sendBatches(flow);
            return;
        }
        authorizer->renewAfterRejection({}, [weak, flow, refusedToken](std::optional<QString> token,
                                                                       std::optional<platform::Error> renewError) {
            if (token && !renewError) {
                flow->batches.insert(flow->next, refusedToken);
            } else {
                const platform::Error failure = renewError ? *renewError : googleapi::notAuthorizedError();
                for (const BatchCall& call : std::as_const(refusedToken))
                    flow->failedItems.insert(call.identifier, failure);
                if (!flow->error)
                    flow->error = failure;
            }
            if (auto alive = weak.lock())
                alive->sendBatches(flow);
        });
    });
}
