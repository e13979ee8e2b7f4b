// fakedrive: the loopback Drive v3 and sign-in server, for manual runs and benchmarks.

#include "googleapi/EndpointSettings.h"
#include "platform/UserDefaults.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SeedGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QUuid>

// Exit code 2 is used for wrong or conflicting options and 1 for files that cannot be read or
// written, a bad seed and a port that cannot be bound; otherwise the event loop runs until the
// application quits.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("fakedrive");
    QCommandLineParser parser;
    parser.setApplicationDescription("A loopback Google Drive v3 and OAuth sign-in server for tests and local runs.");
    parser.addHelpOption();
    // Control is off unless this flag is given; its key only matters together with it.
    const QCommandLineOption control(
        "control", "Serve the trial control endpoint (faults, token revocation, refused connections) on the same port.");
    const QCommandLineOption controlKey("control-key", "With --control: the key its requests must carry (random unless given).",
                                        "key");
    parser.addOptions({control, controlKey});
    // The default port is 8089; 0 is accepted and lets the server pick.
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0 picks a free one).", "port", "8089");
    const QCommandLineOption seed("seed", "JSON seed file with accounts and files.", "file");
    const QCommandLineOption account("account", "Account to add when the seed has none.", "email", "tester@example.com");
    const QCommandLineOption generate("generate", "Add a folder of this many generated items to the first account.", "count");
    const QCommandLineOption fanout("fanout", "With --generate: items per folder in a tree (0: one flat folder).", "n", "0");
    const QCommandLineOption writeSeed("write-seed", "With --generate: write the generated seed to this file and exit.", "file");
    const QCommandLineOption clientId("client-id", "OAuth client id the sign-in endpoints accept.", "id");
    const QCommandLineOption clientType(
        "client-type",
        "ios: the client has no secret and comes back over its reversed id's URL scheme; desktop: it sends its "
        "secret and comes back over a loopback address.",
        "ios|desktop", "ios");
    const QCommandLineOption lifetime("token-lifetime", "Lifetime in seconds of issued access tokens.", "seconds", "3600");
    const QCommandLineOption signInAs(
        "sign-in-as",
        "Approve sign-ins at once, without the account page, as these accounts in turn (comma-separated or repeated; "
        "the last one stays).",
        "email");
    const QCommandLineOption writeSettings(
        "write-settings", "Point the suite's shared settings (the endpoint entries) at this server once it listens.");
    parser.addOptions({port, seed, account, generate, fanout, writeSeed, clientId, clientType, lifetime, signInAs, writeSettings});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    // toInt gives 0 for an absent or non-numeric value, so no --generate means nothing is
    // generated and no --fanout means a flat folder.
    const int count = parser.value(generate).toInt();
    const int perFolder = parser.value(fanout).toInt();
    if (parser.isSet(writeSeed)) {
        if (count <= 0) {
            err << "--write-seed needs --generate N\n";
            return 2;
        }
        QFile file(parser.value(writeSeed));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "cannot write " << file.fileName() << "\n";
            return 1;
        }
        // The generated seed is written as compact JSON.
        file.write(QJsonDocument(fakedrive::SeedGenerator::seed(parser.value(account), count, perFolder)).toJson(QJsonDocument::Compact));
        return 0;
    }

    fakedrive::FakeDriveServer server;
    if (parser.isSet(clientId))
        server.setClientId(parser.value(clientId));
    // Only "desktop" sets a fixed client secret; "ios" leaves the client without one, and any
    // other value stops with code 2.
    if (parser.value(clientType) == QLatin1String("desktop")) {
        // The server takes a client with a secret for a desktop one.
        server.setClientSecret(QStringLiteral("fakedrive-desktop-secret"));
    } else if (parser.value(clientType) != QLatin1String("ios")) {
        err << "--client-type: ios or desktop, not " << parser.value(clientType) << "\n";
        return 2;
    }
    // A non-numeric lifetime becomes 0.
    server.setTokenLifetime(parser.value(lifetime).toLongLong());
    if (parser.isSet(seed)) {
        QFile file(parser.value(seed));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << "\n";
            return 1;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QString error;
        // Any document that is not a JSON object is refused with the parser's message.
        if (!doc.isObject()) {
            err << file.fileName() << ": " << parseError.errorString() << "\n";
            return 1;
        }
        if (!server.loadSeed(doc.object(), &error)) {
            err << file.fileName() << ": " << error << "\n";
            return 1;
        }
    }
    // The --account email is added only when the seed named no accounts, so with a seeded account
    // it has no effect.
    if (server.model().accountEmails().isEmpty())
        server.addAccount(parser.value(account));
    // Generated items always go to the first account in the model's order, under its root.
    const QString first = server.model().accountEmails().first();
    if (count > 0) {
        if (perFolder > 0)
            fakedrive::SeedGenerator::addTree(server.model(), first, "root", QStringLiteral("%1 items").arg(count), count, perFolder);
        else
            fakedrive::SeedGenerator::addFlatFolder(server.model(), first, "root", QStringLiteral("%1 items").arg(count), count);
    }
    QStringList signInAccounts;
    // Repeated options and comma lists combine in order with empty parts dropped: "a@x,,b@x" gives
    // a@x then b@x.
    for (const QString& value : parser.values(signInAs))
        signInAccounts << value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Every named account must already exist from the seed or --account; the first unknown one
    // stops with code 2 and the list of known accounts.
    for (const QString& email : std::as_const(signInAccounts)) {
        if (!server.model().accountEmails().contains(email)) {
            err << "--sign-in-as: no account " << email << " (accounts: " << server.model().accountEmails().join(", ") << ")\n";
            return 2;
        }
    }
    // A person at a browser picks the account; a trial without one names them up front.
    server.setSignInAccounts(signInAccounts);
    // The account page is shown only when no accounts were named to approve as.
    server.setAccountChooser(signInAccounts.isEmpty());
    // Checked after seeding, generation and sign-in setup, so a bad combination stops before the
    // port is bound.
    const QString problem = server.checkConsistency();
    if (!problem.isEmpty()) {
        err << "seed is inconsistent: " << problem << "\n";
        return 1;
    }
    bool ok = false;
    // toUShort fails for non-numbers and for values above 65535, such as 70000, so those report
    // the same listen error as a busy port.
    const quint16 wanted = parser.value(port).toUShort(&ok);
    if (!ok || !server.listen(wanted)) {
        err << "cannot listen on 127.0.0.1:" << parser.value(port) << "\n";
        return 1;
    }
    // Read after listen, when the server's URLs are known.
    const QList<QPair<const char*, QString>> endpoints = {
        {googleapi::endpointkeys::kApiRoot, server.apiRoot().toString()},
        {googleapi::endpointkeys::kUploadRoot, server.uploadRoot().toString()},
        {googleapi::endpointkeys::kBatchPath, server.batchUrl().toString()},
        {googleapi::endpointkeys::kIssuer, server.issuer().toString()},
        {googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString()},
    };
    // Web view links lead to the fake's own preview pages, which know its tokens.
    server.setWebOrigin(server.baseUrl());
    QString controlSecret;
    if (parser.isSet(control)) {
        // Without --control-key the key is a fresh random UUID as 32 hex characters; an explicitly
        // empty key stops with code 2.
        controlSecret = parser.isSet(controlKey) ? parser.value(controlKey)
                                                 : QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
        if (controlSecret.isEmpty()) {
            err << "--control-key must not be empty\n";
            return 2;
        }
        server.enableControl(controlSecret);
    }
    // Keys are written in order and the first failed write stops with code 1, leaving the entries
    // before it already changed.
    if (parser.isSet(writeSettings)) {
        // Through the suite's own settings code: its typed format and its lock against a running program.
        platform::UserDefaults& shared = platform::UserDefaults::shared();
        for (const auto& [key, value] : endpoints) {
            if (!shared.setString(QString::fromLatin1(key), value)) {
                err << "cannot write " << shared.filePath() << "\n";
                return 1;
            }
        }
        out << "endpoint settings written to " << shared.filePath()
            << " (restart DriveTovra if it is running)\n";
    }
    // The summary prints the client secret and, further down, the control key in full.
    out << "fakedrive listening on " << server.baseUrl().toString() << "\n"
        << "  API root:     " << server.apiRoot().toString() << "\n"
        << "  upload root:  " << server.uploadRoot().toString() << "\n"
        << "  batch:        " << server.batchUrl().toString() << "\n"
        << "  issuer:       " << server.issuer().toString() << "\n"
        << "  client id:    " << server.clientId() << "\n"
        << "  client type:  "
        << (server.clientSecret().isEmpty() ? QStringLiteral("ios (no secret)")
                                            : QStringLiteral("desktop, secret: ") + server.clientSecret())
        << "\n"
        << "  accounts:     " << server.model().accountEmails().join(", ") << "\n"
        << "  sign-in:      "
        << (signInAccounts.isEmpty() ? QStringLiteral("a page in the browser offers the accounts")
                                     : QStringLiteral("approved at once as ") + signInAccounts.join(", then "))
        << "\n";
    // The control line appears only when control is enabled, since the key is otherwise empty.
    if (!controlSecret.isEmpty())
        out << "  control:      " << server.controlUrl().toString() << " (header X-Fakedrive-Control: " << controlSecret
            << ")\n";
    out.flush();
    return app.exec();
}
