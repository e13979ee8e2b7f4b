#pragma once
// Which requests of a preview page may go out, and which of them carry the account's token.
// The token goes only to the Drive web origins, only from a page on them, and only with a
// frame's own document: a header added to a request rides the redirects that follow it, to
// any host. Qt WebEngine asks before following a frame's redirect, and the web view refuses
// every one that leaves the token origins, Google's other hosts included; a sub-resource's
// redirect it follows before anyone can stop it, so no sub-resource carries the token.
// Everything else is held to Google's own domains. A value: tests name loopback origins in
// place of Google's. Any thread.

#include <QList>
#include <QString>
#include <QUrl>

namespace platform {
class UserDefaults;
}

class PreviewRequestRule {
public:
    enum class Decision { block, load, loadWithToken };

    // A scheme, a host and a port (-1: the scheme's default), matched exactly; with
    // `subdomains`, every host below that one too.
    struct Origin {
        QString scheme;
        QString host;
        int port = -1;
        bool subdomains = false;

        bool matches(const QUrl& url) const;
    };

    PreviewRequestRule(QList<Origin> tokenOrigins, QList<Origin> loadOrigins);

    // The hosts of Drive's web view links, and Google's own domains beside them.
    static PreviewRequestRule google();
    // Google's, with the Drive web origin the shared settings name, when that is on loopback.
    static PreviewRequestRule fromSettings(platform::UserDefaults* defaults = nullptr);

    // A request for `url` made by a page whose first party is `firstParty`; `frameLoad` when it
    // loads a frame's document (main frame or sub-frame), not a resource of one.
    Decision decide(const QUrl& url, const QUrl& firstParty, bool frameLoad) const;
    // Whether a page of `url` gets the token: where a preview may be loaded from at all.
    bool isTokenOrigin(const QUrl& url) const;
    // Whether the panel's own page may show `url` (the token origins and Google's domains).
    bool mayShow(const QUrl& url) const;

    const QList<Origin>& tokenOrigins() const { return m_tokenOrigins; }

private:
    QList<Origin> m_tokenOrigins;
    QList<Origin> m_loadOrigins;
};
