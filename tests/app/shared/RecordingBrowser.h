#pragma once
// The desktop's default web browser played by the test: a private data and config folder whose
// default handler for web addresses is a desktop entry recording each address it is given.
// Set up before anything reads the desktop's handlers.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace dt::test::app {

class RecordingBrowser {
public:
    // Points XDG_DATA_HOME at the private folder and, unless the test keeps its own,
    // XDG_CONFIG_HOME too; the handler list goes into the config folder in use.
    explicit RecordingBrowser(bool ownConfig = true)
    {
        if (ownConfig)
            qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QDir().mkpath(home.filePath("data/applications"));
        const QString script = home.filePath("browser.sh");
        QFile program(script);
        if (program.open(QIODevice::WriteOnly))
            program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(logPath()).toUtf8());
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(home.filePath("data/applications/dt-test-browser.desktop"));
        if (entry.open(QIODevice::WriteOnly))
            entry.write(QString("[Desktop Entry]\nType=Application\nName=Browser\nExec=%1 %u\n").arg(script).toUtf8());
        QFile list(config + "/mimeapps.list");
        if (list.open(QIODevice::WriteOnly))
            list.write("[Default Applications]\n"
                       "x-scheme-handler/http=dt-test-browser.desktop\n"
                       "x-scheme-handler/https=dt-test-browser.desktop\n");
    }

    // The addresses opened so far, oldest first.
    QStringList received() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString logPath() const { return home.filePath("browser.log"); }

    QTemporaryDir home;
};

}  // namespace dt::test::app
