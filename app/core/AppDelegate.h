#pragma once
// The application-level answers of the main application: what happens at launch, whether the
// program ends with its last window, and the quit flow. Owned by VantrelApp. Main thread only.

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class GDatabaseManager;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Drops a copy marker an earlier run left on the clipboard, so nothing stale is pasted.
    void applicationDidFinishLaunching();

    // The quit flow over every account of GeneralModel::shared(). Prints "canWeLeave true"
    // or "canWeLeave false", clears our copy marker, and runs `terminate` once: at once when no
    // account holds actions, else when they have reached Drive or flushTimeoutMs has passed.
    // Answers whether `terminate` already ran. Requests while a flush runs are ignored.
    bool applicationShouldTerminate(std::function<void()> terminate);
    // The same over `managers`.
    bool applicationShouldTerminate(const QList<std::shared_ptr<GDatabaseManager>>& managers,
                                    std::function<void()> terminate);

    // The program keeps running without windows until the user quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    bool isTerminating() const { return m_terminating; }

    // How long pending actions may take to reach Drive at quit.
    int flushTimeoutMs = 10000;

private:
    bool m_terminating = false;
};
