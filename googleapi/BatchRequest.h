#pragma once
// Several Drive v3 calls sent as one HTTP request to the batch path: a multipart/mixed
// body of application/http parts, each with a Content-ID. Google answers the parts in any
// order, each as "response-<Content-ID>", so answers are matched by that name and every
// part's own HTTP status is read. Drive takes at most maxCalls calls per batch; splitting
// a longer list is the caller's business (each batch counts against the quota as its calls).

#include "googleapi/DriveQuery.h"
#include "googleapi/DriveService.h"
#include "googleapi/ServiceTicket.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace googleapi {

// The answer to one call of a batch: its status and body, and the error they make (none
// for a 2xx status). A call the answer left out carries a bad-response error.
struct BatchPartResponse {
    int status = 0;
    QByteArray body;
    std::optional<platform::Error> error;
};

class BatchRequest {
public:
    static constexpr int maxCalls = 100;

    using Completion = std::function<void(QHash<QString, BatchPartResponse> parts, std::optional<platform::Error> error)>;

    // contentId: unique within the batch; the answer to the call is found under it.
    void add(const QString& contentId, const DriveQuery& query);
    qsizetype size() const { return calls_.size(); }
    bool isEmpty() const { return calls_.isEmpty(); }

    // The multipart/mixed body, with paths as the service would send each call alone.
    QByteArray body(const DriveService& service, const QByteArray& boundary) const;

    // Sends the batch; done runs once on the service's thread. A failed batch request
    // answers no parts and its own error; a batch over maxCalls fails without being sent.
    std::shared_ptr<ServiceTicket> execute(DriveService& service, Completion done) const;

    // The parts of a multipart/mixed batch answer by Content-ID ("response-" stripped), or
    // an error when the answer cannot be read as one.
    static std::optional<QHash<QString, BatchPartResponse>> parseResponse(const QByteArray& contentType,
                                                                           const QByteArray& body,
                                                                           platform::Error* error);

private:
    QList<std::pair<QString, DriveQuery>> calls_;
};

}  // namespace googleapi
