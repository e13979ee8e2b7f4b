#pragma once
// The orderly end of the network managers and replies that may still be at work when the
// application ends. Qt runs a manager's HTTP on a thread of its own that only deleting the
// manager stops; a manager kept to the process's end (an account's service, held by the
// models) leaves that thread working on what the ending process frees. As the application
// ends, on its thread: each open reply is aborted, so its finished handling runs and its
// requester lets it go as usual, and only then is each manager deleted.

class QNetworkAccessManager;
class QNetworkReply;

namespace googleapi {

// `manager` lives on the main thread. At the end it leaves its parent and is deleted, after
// its open replies (its children) were aborted; a request sent afterwards finds no manager.
void endWithApplication(QNetworkAccessManager* manager);

// A reply on the main thread that is not its manager's child. At the end it is aborted if
// still open, then deleted, with whatever its handlers hold.
void endWithApplication(QNetworkReply* reply);

}  // namespace googleapi
