// The identifiers of uploaded files, reserved for the account a batch at a time.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "googleapi/MutationQueries.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Spare identifiers are not kept for ever: one left from long ago may no longer be usable.
constexpr std::chrono::hours kSpareLifetime{1};

}  // namespace

// Gives `completion` an upload identifier for `placeholder`: the one already kept for it, else a
// spare from the last batch. With neither, the request waits and a files.generateIds query is
// sent, unless one is already out. The completion runs at once when an identifier is at hand,
// otherwise from the query's answer.
void KQGoogleDrive::uploadIdentifier(const QString& placeholder, IdentifierCompletion completion)
{
    // The answer lambda captures this copy rather than `this`, so it reaches the shared state
    // without going through the drive object.
    const auto identifiers = uploadIdentifiers_;
    int count = 0;
    QString identifier;
    {
        std::lock_guard lock(identifiers->reserved.mutex);
        // The age is measured from the last batch that arrived, and all spares are dropped
        // together. Identifiers already kept for placeholders stay.
        if (std::chrono::steady_clock::now() - identifiers->reservedAt > kSpareLifetime)
            identifiers->reserved.spare.clear();
        identifier = identifiers->reserved.keptFor(placeholder);
        // When nothing is at hand, the request is queued and will retry once the batch arrives.
        // std::exchange sets `asking` and returns its old value, so only the first caller while no
        // query is out sends one. Even a single waiter asks for at least uploadIdentifierBatch
        // identifiers, so later uploads find spares.
        if (identifier.isEmpty()) {
            std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
            identifiers->waiting.push_back([weak, placeholder, completion](std::optional<platform::Error> error) {
                const auto self = weak.lock();
                // If the drive object is gone, the retry answers with an error instead of calling
                // into a destroyed object.
                if (error || !self) {
                    completion(QString(),
                               error ? error : googleapi::badResponseError(QStringLiteral("request layer gone")));
                    return;
                }
                // Asks again when more files waited than the batch held.
                self->uploadIdentifier(placeholder, completion);
            });
            // Those that come while one is out wait for its answer.
            if (!std::exchange(identifiers->asking, true))
                count = std::clamp(int(identifiers->waiting.size()), uploadIdentifierBatch, generateIdsLimit);
        }
    }
    // The completion is called outside the lock, so it may call uploadIdentifier again without
    // deadlocking on the non-recursive mutex.
    if (!identifier.isEmpty()) {
        completion(identifier, std::nullopt);
        return;
    }
    // A query is already out, and its answer will run this request's queued retry.
    if (count == 0)
        return;
    // Clears `asking`, adds the batch and swaps the queue out under the lock, then runs the
    // waiters outside it. Each waiter retries and takes a spare. Waiters beyond the batch size
    // find none and start the next query.
    const auto answerWaiting = [identifiers](QStringList ids, std::optional<platform::Error> error) {
        std::vector<std::function<void(std::optional<platform::Error>)>> waiting;
        {
            std::lock_guard lock(identifiers->reserved.mutex);
            identifiers->asking = false;
            // On failure `reservedAt` is not refreshed, so older spares keep their age.
            if (!ids.isEmpty()) {
                identifiers->reserved.spare += ids;
                identifiers->reservedAt = std::chrono::steady_clock::now();
            }
            waiting.swap(identifiers->waiting);
        }
        for (const auto& wait : waiting)
            wait(error);
    };
    auto service = this->service();
    if (!service) {
        // Every queued waiter fails, including those queued by earlier callers.
        answerWaiting({}, errorNotAuthorizedProperly());
        return;
    }
    service->executeQuery(googleapi::queries::filesGenerateIds(count),
                          [answerWaiting](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
                              QStringList ids;
                              if (answer) {
                                  for (const QJsonValue& id : answer->value(QLatin1StringView("ids")).toArray()) {
                                      // Entries that are not strings or are empty are skipped,
                                      // because toString() gives an empty string for them.
                                      if (!id.toString().isEmpty())
                                          ids.append(id.toString());
                                  }
                              }
                              // A success with no usable identifiers becomes an error. Otherwise
                              // every waiter would retry, find no spare, and ask again without
                              // end.
                              if (!error && ids.isEmpty())
                                  error = googleapi::badResponseError(QStringLiteral("the answer holds no identifiers"));
                              answerWaiting(error ? QStringList() : ids, error);
                          });
}

void KQGoogleDrive::forgetUploadIdentifier(const QString& placeholder)
{
    std::lock_guard lock(uploadIdentifiers_->reserved.mutex);
    // Only the placeholder's mapping goes; its identifier is not returned to the spares.
    uploadIdentifiers_->reserved.byPlaceholder.remove(placeholder);
}
