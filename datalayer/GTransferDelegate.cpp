#include "datalayer/GTransferDelegate.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabase.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/NotificationCenter.h"

#include <QVariant>

namespace {

void post(const char* name, const QVariant& object = {})
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

// Failures of the account rather than of one file: its authorisation is gone or refused, or
// Drive limits its requests. Every waiting download would meet the same answer, so none is
// started. Anything else (a file gone or refused, a write that failed, the network) ends only
// the download it happened to; the others go on and fail, if they do, on their own.
bool concernsTheAccount(const std::optional<platform::Error>& cause)
{
    if (!cause)
        return false;
    for (const platform::Error* accountWide : {&DatabaseErrors::noAccess(), &DatabaseErrors::authProblem(),
                                               &DatabaseErrors::error403(), &DatabaseErrors::error429()}) {
        if (cause->domain == accountWide->domain && cause->code == accountWide->code)
            return true;
    }
    return false;
}

}  // namespace

void GTransferDelegate::downloadDidFail(const std::optional<QString>& identifier,
                                        const std::optional<platform::Error>& cause)
{
    if (concernsTheAccount(cause))
        downloadOperationQueue().cancelAllOperations();
    post(Notifications::KQDatabaseBackendErrorRaised,
         QVariant::fromValue(TransferFailure::reported(DatabaseErrors::errorDownloadCancelled(), transferAccount(), cause)));
    if (!identifier)
        return;
    database().changeDataDownloadingState(*identifier, false, false);
    signalDownloadingStateChange(*identifier);
}

void GTransferDelegate::uploadDidCancel(const std::optional<QString>& identifier)
{
    if (!identifier)
        return;
    const std::optional<GData> old = database().data(*identifier);
    database().removeData(*identifier);
    addChangesToEnumerate(old ? QList<GData>{*old} : QList<GData>{}, {});
}

void GTransferDelegate::uploadDidFinish(const std::optional<QString>& placeholder,
                                        const std::optional<QMap<QString, QString>>& identifiers,
                                        const std::optional<GData>& data, const std::optional<platform::Error>& error)
{
    const QString p = placeholder.value_or(QString());
    const std::optional<GData> old = database().data(p);
    std::optional<GData> created;
    if (error) {
        database().removeData(p);
        if (error->code != DatabaseErrors::userCancelUploadDownload().code) {
            uploadOperationQueue().cancelAllOperations();
            post(Notifications::KQDatabaseBackendErrorRaised,
                 QVariant::fromValue(TransferFailure::reported(DatabaseErrors::errorUploadCancelled(), transferAccount())));
        }
    } else if (identifiers && identifiers->contains(p) && old) {
        database().removeData(p);
        removeDummyNewCreatedItem(p);
        if (data) {
            database().setData(identifiers->value(p), *data);
            created = data;
        }
    }
    addChangesToEnumerate(old ? QList<GData>{*old} : QList<GData>{}, created ? QList<GData>{*created} : QList<GData>{});
    post(Notifications::KQSignalProviderUserInfoNeedUpdate);
}
