/*
 * Implements the event-loop waits and a window-geometry probe for the tests. waitUntil polls its
 * predicate while pumping events and flushing deferred deletes each round. nextTurn builds on
 * waitUntil by queuing a marker on the application object and waiting for it to run. spinFor pumps
 * events until its deadline whatever happens. windowGeometry runs xdotool and parses its key=value
 * lines.
 */
#include "TestSupport.h"

#include "NextTurn.h"

#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <memory>

namespace dt::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // On expiry the predicate is asked once more, so a condition met during the last round
        // still counts as success.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deferred deletions are delivered explicitly each round, so objects released with
        // deleteLater are gone before done() is checked again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

bool nextTurn(int timeoutMs) {
    // Shared: after a time-out the marker may still run once the test has moved on.
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return *reached; }, timeoutMs);
}

void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QRect windowGeometry(qulonglong window) {
    QProcess search;
    search.start("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
    search.waitForFinished(5000);
    QMap<QString, int> values;
    for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList pair = line.split('=');
        // Lines without exactly one '=' are skipped, and a missing key reads as 0, so a failed
        // xdotool run gives an empty rect at 0,0.
        if (pair.size() == 2) values.insert(pair[0], pair[1].toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

}  // namespace dt::test
