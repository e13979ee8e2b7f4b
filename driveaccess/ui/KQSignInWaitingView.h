#pragma once
// A bar that shows while a browser sign-in waits for the browser to come back, with a Cancel
// that ends that sign-in; hidden otherwise. It follows the one pending sign-in of the process
// (KQAuthorizationsRedirectURI), so it shows however the sign-in was started.

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

class KQSignInWaitingView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWaitingText = "Waiting for you to sign in in your browser...";
    static constexpr const char* kCancelText = "Cancel";
    // A light blue that stands out from the page and the sidebar, with dark text on it.
    static inline const QColor barColour{210, 228, 252};

    explicit KQSignInWaitingView(QWidget* parent = nullptr);

    QLabel* waitingText() const { return text_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void waitingDidChange();

    QLabel* text_;
    QPushButton* cancel_;
};
