#pragma once
// The menu-bar program's models as they run: the process named as the menu-bar program, a
// private config folder whose shared suite points at the fake Drive, accounts signed in
// through the process's own account store and keychain (unique e-mails, so parallel tests
// never meet in the shared keyring), and connectivity under the test's control.

#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GBackEndCachingActions.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "platform/BundleInfo.h"
#include "tests/support/FakeDriveAccounts.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace dt::test::menubar {

class MenuBarTest : public ::testing::Test, protected dt::test::FakeDriveAccounts {
protected:
    // The kinds of Drive request the popover makes.
    enum class Request { recent, starred, shared, search, other };

    void SetUp() override
    {
        platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
        FakeDriveAccounts::setUp();
    }

    void TearDown() override { tearDown(); }

    void seedAccount(const QString& email)
    {
        FakeDriveAccounts::seedAccount(email);
        if (HasFatalFailure())
            return;
        KQCoordinatorDriveInterface::shared().reloadListOfUsers();
    }

    // A file of `email`'s root, viewed `viewedMinutesAgo` minutes before the test began: files
    // with equal minutes tie.
    QString addFile(const QString& email, const QString& name, int viewedMinutesAgo, QJsonObject extra = {})
    {
        extra.insert("name", name);
        if (!extra.contains("mimeType"))
            extra.insert("mimeType", "text/plain");
        extra.insert("parents", QJsonArray{"root"});
        extra.insert("viewedByMeTime", base.addSecs(-60 * viewedMinutesAgo).toString(Qt::ISODate));
        return server.addFile(email, extra);
    }

    static Request kindOf(const fakedrive::RequestLogEntry& entry)
    {
        if (entry.method != "GET" || !entry.path.endsWith("/files"))
            return Request::other;
        const QString q = QUrlQuery(entry.rawQuery).queryItemValue("q", QUrl::FullyDecoded);
        if (q.contains("viewedByMeTime >"))
            return Request::recent;
        if (q.contains("starred = true"))
            return Request::starred;
        if (q.contains("not 'me' in owners"))
            return Request::shared;
        if (q.contains("name contains"))
            return Request::search;
        return Request::other;
    }

    // How many requests of `kind` Drive has seen for `email` (any account when empty).
    int requests(Request kind, const QString& email = {}) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog()) {
            if (kindOf(entry) == kind && (email.isEmpty() || entry.account == email))
                ++count;
        }
        return count;
    }

    // The terms searched, in order.
    QStringList searchedTerms() const
    {
        QStringList terms;
        for (const auto& entry : server.requestLog()) {
            if (kindOf(entry) != Request::search)
                continue;
            const QString q = QUrlQuery(entry.rawQuery).queryItemValue("q", QUrl::FullyDecoded);
            const qsizetype start = q.indexOf('\'') + 1;
            terms << q.mid(start, q.indexOf('\'', start) - start);
        }
        return terms;
    }

    const QDateTime base = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return now.addMSecs(-now.time().msec());
    }();
};

}  // namespace dt::test::menubar
