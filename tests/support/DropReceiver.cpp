// Another program for drag-and-drop tests. Without arguments it takes a drop and prints, for
// each URL it got, "file <name> <bytes as hex>" (or "url <url>"), then "done" and quits.
// With --drag <path> it drags that file (as a file URL) when the left button goes down on it.
// It prints "ready <x> <y>" with its window's centre once shown.

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

class Receiver : public QWidget {
public:
    explicit Receiver(QString dragPath) : m_dragPath(std::move(dragPath))
    {
        setAcceptDrops(m_dragPath.isEmpty());
        setWindowTitle(QStringLiteral("Drop receiver"));
        setAutoFillBackground(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        event->acceptProposedAction();
        // Read after the drop answered, as file managers do.
        const QList<QUrl> urls = event->mimeData()->urls();
        for (const QUrl& url : urls) {
            QFile file(url.toLocalFile());
            if (url.isLocalFile() && file.open(QIODevice::ReadOnly))
                say("file " + QFileInfo(file).fileName().toUtf8().toPercentEncoding() + ' ' + file.readAll().toHex());
            else
                say("url " + url.toEncoded());
        }
        say("done");
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_dragPath.isEmpty() || event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* payload = new QMimeData;
        payload->setUrls({QUrl::fromLocalFile(m_dragPath)});
        drag->setMimeData(payload);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        say(action == Qt::IgnoreAction ? "refused" : "dropped");
    }
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(200, this, [this] {
            const QPoint centre = mapToGlobal(rect().center());
            say("ready " + QByteArray::number(centre.x()) + ' ' + QByteArray::number(centre.y()));
        });
    }

private:
    QString m_dragPath;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--drag"));
    Receiver receiver(at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString());
    receiver.setGeometry(1000, 100, 240, 240);
    receiver.show();
    return app.exec();
}
