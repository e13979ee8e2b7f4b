#pragma once
// A signed-in account as the Drive layer receives it: the e-mail and, when one could be
// built, the authorisation session that answers its bearer tokens.

#include "googleapi/AuthSession.h"

#include <QDateTime>
#include <QString>
#include <memory>

struct KQGooUser {
    QString email;
    std::shared_ptr<googleapi::AuthSession> auth;

    bool isAuthorized() const;
    // Less than a minute left (or no token, or no known expiry) counts as expired.
    bool isTokenExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};
