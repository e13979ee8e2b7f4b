#pragma once
// What the benchmarks watch besides time: how long the main event loop could not answer, and
// the process's memory.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <vector>

inline constexpr int kStallTickMs = 10;

// The longest lateness of a 10 ms timer on the main thread while it runs: how long the event
// loop, and so the window, could not answer.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 late = clock_.restart() - kStallTickMs;
            longestMs_ = std::max(longestMs_, late);
        });
    }
    void start()
    {
        clock_.start();
        timer_.start(kStallTickMs);
    }
    void stop()
    {
        // The stretch since the last tick counts too.
        longestMs_ = std::max(longestMs_, clock_.elapsed() - kStallTickMs);
        timer_.stop();
        runs_.push_back(longestMs_);
        longestMs_ = 0;
    }
    qint64 longestMs() const { return runs_.empty() ? 0 : *std::max_element(runs_.begin(), runs_.end()); }
    // Each run's longest stall, in order.
    QString runs() const
    {
        QStringList list;
        for (qint64 ms : runs_)
            list << QString::number(ms);
        return list.join(QStringLiteral(", "));
    }

private:
    std::vector<qint64> runs_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline qint64 statusKiB(const char* key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
