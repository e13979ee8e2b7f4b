#pragma once
// The one rule for where credentials (bearer tokens, refresh tokens, codes) may travel.

#include <QUrl>

namespace googleapi {

// HTTPS, or plain HTTP to 127.0.0.1, ::1 or localhost (the loopback fake server).
bool isSecureEndpoint(const QUrl& url);

}  // namespace googleapi
