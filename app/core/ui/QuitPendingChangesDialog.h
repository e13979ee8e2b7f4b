#pragma once
// The question at quit, or at an account's Sign Out, while changes have not reached Google
// Drive or uploads have not finished: wait for them (with their count going down as they
// arrive), go anyway, or go on working. Made by VantrelApp when AppDelegate or the account
// model asks, over the main window when one is open; it answers the one that asked and goes
// when that one's question ends.

#include <QDialog>

#include <functional>

class AppDelegate;
class QLabel;
class QProgressBar;
class QPushButton;
class UserModel;

class QuitPendingChangesDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kWaitTitle = "Wait";
    static constexpr const char* kQuitAnywayTitle = "Quit Anyway";
    static constexpr const char* kSignOutAnywayTitle = "Sign Out Anyway";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kWaitingText = "Sending them to Google Drive\u2026";
    static constexpr const char* kWaitingOneText = "Sending it to Google Drive\u2026";

    // What the question is about.
    enum class Kind { quit, signOut };

    // The quit question, answered to `delegate`.
    QuitPendingChangesDialog(AppDelegate* delegate, int pendingChanges, int pendingUploads, QWidget* parent = nullptr);
    // The Sign Out question of the account the model is signing out, answered to `accounts`.
    QuitPendingChangesDialog(UserModel* accounts, int pendingChanges, int pendingUploads, QWidget* parent = nullptr);

    // "N changes have not reached Google Drive yet." and "N uploads have not finished.", a
    // line each, each only when there are some.
    static QString message(int pendingChanges, int pendingUploads);
    // What each answer does with them.
    static QString informativeText(Kind kind, int pending);

    QPushButton* waitButton() const { return m_wait; }
    QPushButton* anywayButton() const { return m_anyway; }
    QPushButton* quitAnywayButton() const { return m_anyway; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString messageText() const;
    QString detailText() const;
    bool isShowingProgress() const;

private:
    enum class Answer { wait, anyway, cancel };
    QuitPendingChangesDialog(Kind kind, int pendingChanges, int pendingUploads, QWidget* parent);
    // Answers go to `answer` until `ended` fires (the asker's question is over).
    void answerTo(std::function<void(Answer)> answer);
    void showCount(int pendingChanges, int pendingUploads);
    void startWaiting();

    Kind m_kind;
    std::function<void(Answer)> m_answer;
    int m_initialCount;
    int m_currentCount;
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_wait = nullptr;
    QPushButton* m_anyway = nullptr;
    QPushButton* m_cancel = nullptr;
};
