#pragma once
// The question at quit while changes have not reached Google Drive: wait for them (with their
// count going down as they arrive), quit anyway, or go on working. Made by VantrelApp when
// AppDelegate asks, over the main window when one is open; it answers the delegate and goes
// when the delegate's question ends.

#include <QDialog>

class AppDelegate;
class QLabel;
class QProgressBar;
class QPushButton;

class QuitPendingChangesDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kWaitTitle = "Wait";
    static constexpr const char* kQuitAnywayTitle = "Quit Anyway";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kWaitingText = "Sending them to Google Drive\u2026";

    QuitPendingChangesDialog(AppDelegate* delegate, int pendingChanges, QWidget* parent = nullptr);

    // "N changes have not reached Google Drive yet."
    static QString message(int pendingChanges);
    // What each answer does with them.
    static QString informativeText(int pendingChanges);

    QPushButton* waitButton() const { return m_wait; }
    QPushButton* quitAnywayButton() const { return m_quitAnyway; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString messageText() const;
    bool isShowingProgress() const;

private:
    void showCount(int pendingChanges);
    void startWaiting();

    AppDelegate* m_delegate;
    int m_initialCount;
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_wait = nullptr;
    QPushButton* m_quitAnyway = nullptr;
    QPushButton* m_cancel = nullptr;
};
