#pragma once
// What the transfer operations need from the database manager that created them, and how the
// manager ends a transfer in the mirror. The manager supplies its mirror, its two queues and
// its change signalling; the three handlers that finish a transfer are built on those.
// Operations hold their delegate weakly (std::weak_ptr), so a queued or running transfer
// keeps no manager alive.

#include "datalayer/GData.h"
#include "platform/ContentType.h"
#include "platform/Error.h"
#include "platform/OperationQueue.h"
#include "platform/Progress.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class GDatabase;

class GTransferDelegate {
public:
    using ContentCompletion = std::function<void(std::optional<QString> path, std::optional<platform::Error> error)>;

    virtual ~GTransferDelegate() = default;

    // Fetches the item's content into its Download folder and answers the written file.
    virtual void fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                                  std::shared_ptr<platform::Progress> progress,
                                  std::optional<platform::ContentType> type, ContentCompletion completion) = 0;
    virtual GDatabase& database() = 0;
    virtual platform::OperationQueue& uploadOperationQueue() = 0;
    virtual platform::OperationQueue& downloadOperationQueue() = 0;
    virtual void signalDownloadingStateChange(const QString& identifier) = 0;
    virtual void addChangesToEnumerate(const QList<GData>& removed, const QList<GData>& updated) = 0;
    // Drops every occurrence of a placeholder from the list of items created here.
    virtual void removeDummyNewCreatedItem(const QString& placeholder) = 0;

    // The account whose e-mail every error of its transfers carries.
    virtual QString transferAccount() const { return {}; }

    // A download failed: the error is reported (saying when the disk was full, as `cause`
    // tells) and the item's flags are cleared. The account's other downloads go on, unless
    // `cause` concerns the whole account (its authorisation gone or refused, a rate limit):
    // then the waiting ones are cancelled too.
    virtual void downloadDidFail(const std::optional<QString>& identifier,
                                 const std::optional<platform::Error>& cause = std::nullopt);
    // An upload cancelled before it started: its placeholder leaves the mirror.
    virtual void uploadDidCancel(const std::optional<QString>& identifier);
    // An upload ended: the placeholder gives way to the created item, or leaves on an error.
    virtual void uploadDidFinish(const std::optional<QString>& placeholder,
                                 const std::optional<QMap<QString, QString>>& identifiers,
                                 const std::optional<GData>& data, const std::optional<platform::Error>& error);
};
