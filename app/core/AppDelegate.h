#pragma once
// The application-level answers of the main application: what happens at launch, whether the
// program ends with its last window, and the quit flow. Owned by VantrelApp. Main thread only.

#include "app/shared/PendingWorkWatch.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class GDatabaseManager;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the user answers when changes or uploads have not reached Drive at quit.
    enum class QuitAnswer { wait, quitAnyway, cancel };

    explicit AppDelegate(QObject* parent = nullptr);

    // Drops a copy marker an earlier run left on the clipboard, so nothing stale is pasted.
    void applicationDidFinishLaunching();

    // The quit flow over every account of GeneralModel::shared(). Prints "canWeLeave true"
    // or "canWeLeave false", clears our copy marker, and runs `terminate` once: at once when no
    // account holds changes or uploads, else when they have reached Drive. When Drive cannot
    // be reached or flushTimeoutMs has passed first, the user is asked (quitQuestionNeeded) if
    // a view asks, else the program ends then; an upload under way is asked about at once,
    // since it may take long. Answers whether `terminate` already ran. Requests while the
    // flow runs are ignored.
    bool applicationShouldTerminate(std::function<void()> terminate);
    // The same over `managers`.
    bool applicationShouldTerminate(const QList<std::shared_ptr<GDatabaseManager>>& managers,
                                    std::function<void()> terminate);

    // Set by the view that shows the question; without one, the flow ends the program where
    // it would ask.
    void setAsksBeforeQuitting(bool asks) { m_watch->asks = asks; }
    // The view's answer to quitQuestionNeeded. Wait sends the changes now and ends the program
    // once they and the uploads are in, as does their arrival while the question is open;
    // Cancel ends the flow and the program goes on.
    void answerQuitQuestion(QuitAnswer answer);

    // The program keeps running without windows until the user quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    bool isTerminating() const { return m_terminating; }
    bool isWaitingForDrive() const { return m_watch->isWaiting(); }
    // Changes of the accounts at quit not in Drive yet, and their uploads not finished.
    int pendingChanges() const { return m_watch->pendingChanges(); }
    int pendingUploads() const { return m_watch->pendingUploads(); }

    // How long pending changes may take to reach Drive at quit before the user is asked.
    int flushTimeoutMs = 10000;

signals:
    // Changes or uploads have not reached Drive: the view asks the user, who answers
    // answerQuitQuestion.
    void quitQuestionNeeded(int pendingChanges, int pendingUploads);
    // While the question is up or the user waits, the counts as they go down.
    void pendingChangesChanged(int pendingChanges, int pendingUploads);
    // The question is over: answered with Cancel, or the program ends.
    void quitQuestionEnded();

private:
    // The flow is over; with `quit`, the program ends.
    void finish(bool quit, bool asked);

    bool m_terminating = false;
    std::function<void()> m_terminate;
    PendingWorkWatch* m_watch = nullptr;
};
