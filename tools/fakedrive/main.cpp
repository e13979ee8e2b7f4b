// fakedrive: the loopback Drive v3 and sign-in server, for manual runs and benchmarks.

#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SeedGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("fakedrive");
    QCommandLineParser parser;
    parser.setApplicationDescription("A loopback Google Drive v3 and OAuth sign-in server for tests and local runs.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0 picks a free one).", "port", "8089");
    const QCommandLineOption seed("seed", "JSON seed file with accounts and files.", "file");
    const QCommandLineOption account("account", "Account to add when the seed has none.", "email", "tester@example.com");
    const QCommandLineOption generate("generate", "Add a folder of this many generated items to the first account.", "count");
    const QCommandLineOption fanout("fanout", "With --generate: items per folder in a tree (0: one flat folder).", "n", "0");
    const QCommandLineOption writeSeed("write-seed", "With --generate: write the generated seed to this file and exit.", "file");
    const QCommandLineOption clientId("client-id", "OAuth client id the sign-in endpoints accept.", "id");
    const QCommandLineOption lifetime("token-lifetime", "Lifetime in seconds of issued access tokens.", "seconds", "3600");
    parser.addOptions({port, seed, account, generate, fanout, writeSeed, clientId, lifetime});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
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
        file.write(QJsonDocument(fakedrive::SeedGenerator::seed(parser.value(account), count, perFolder)).toJson(QJsonDocument::Compact));
        return 0;
    }

    fakedrive::FakeDriveServer server;
    if (parser.isSet(clientId))
        server.setClientId(parser.value(clientId));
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
        if (!doc.isObject()) {
            err << file.fileName() << ": " << parseError.errorString() << "\n";
            return 1;
        }
        if (!server.loadSeed(doc.object(), &error)) {
            err << file.fileName() << ": " << error << "\n";
            return 1;
        }
    }
    if (server.model().accountEmails().isEmpty())
        server.addAccount(parser.value(account));
    const QString first = server.model().accountEmails().first();
    if (count > 0) {
        if (perFolder > 0)
            fakedrive::SeedGenerator::addTree(server.model(), first, "root", QStringLiteral("%1 items").arg(count), count, perFolder);
        else
            fakedrive::SeedGenerator::addFlatFolder(server.model(), first, "root", QStringLiteral("%1 items").arg(count), count);
    }
    const QString problem = server.checkConsistency();
    if (!problem.isEmpty()) {
        err << "seed is inconsistent: " << problem << "\n";
        return 1;
    }
    bool ok = false;
    const quint16 wanted = parser.value(port).toUShort(&ok);
    if (!ok || !server.listen(wanted)) {
        err << "cannot listen on 127.0.0.1:" << parser.value(port) << "\n";
        return 1;
    }
    out << "fakedrive listening on " << server.baseUrl().toString() << "\n"
        << "  API root:     " << server.apiRoot().toString() << "\n"
        << "  upload root:  " << server.uploadRoot().toString() << "\n"
        << "  batch:        " << server.batchUrl().toString() << "\n"
        << "  issuer:       " << server.issuer().toString() << "\n"
        << "  client id:    " << server.clientId() << "\n"
        << "  accounts:     " << server.model().accountEmails().join(", ") << "\n";
    out.flush();
    return app.exec();
}
