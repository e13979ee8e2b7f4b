// Another program on the test's display: "formats" prints the clipboard's formats, one a line;
// "text T" takes the clipboard with T, says so, and keeps it until it is ended.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args.at(1) == "formats") {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        const QStringList formats = mime ? mime->formats() : QStringList();
        for (const QString& format : formats) {
            // The X server's own bookkeeping targets are no content.
            if (format.contains('/') || format.contains('.'))
                std::printf("%s\n", qPrintable(format));
        }
        return 0;
    }
    if (args.size() >= 3 && args.at(1) == "text") {
        QGuiApplication::clipboard()->setText(args.at(2));
        QTimer::singleShot(0, [] {
            std::printf("taken\n");
            std::fflush(stdout);
        });
        return app.exec();
    }
    return 2;
}
