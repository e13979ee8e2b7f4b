#pragma once
// Accounts for the widget's tests, as the widget program finds them, with what the widget's
// tests ask of them besides. Links nothing of the main window.

#include "driveaccess/KQAuthUsers.h"
#include "tests/support/FakeDriveAccounts.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDateTime>
#include <QJsonArray>

namespace dt::test::widget {

class WidgetAccounts : public dt::test::FakeDriveAccounts {
public:
    void signOut(const QString& email)
    {
        KQAuthUsers::shared().userDefaults().update(KQAuthUsers::kUsersKey, [&](const QVariant& current) {
            QStringList list = current.toStringList();
            list.removeAll(email);
            return QVariant(list);
        });
    }

    // A file `email` opened `minutesAgo` minutes ago (Recent), in My Drive.
    QString addOpened(const QString& email, const QString& name, int minutesAgo, QJsonObject extra = {})
    {
        extra.insert("name", name);
        extra.insert("mimeType", extra.value("mimeType").toString("text/plain"));
        extra.insert("parents", QJsonArray{"root"});
        extra.insert("viewedByMeTime",
                     QDateTime::currentDateTimeUtc().addSecs(-60 * qint64(minutesAgo)).toString(Qt::ISODateWithMs));
        return server.addFile(email, extra);
    }

    // The Drive list requests made for `email` so far.
    int listRequests(const QString& email) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.account == email && entry.method == "GET" && entry.path.endsWith("/files");
        return count;
    }

};

}  // namespace dt::test::widget
