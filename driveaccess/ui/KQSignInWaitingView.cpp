/*
 * Builds the sign-in waiting bar and keeps its visibility in step with the redirect handler. The
 * waiting-changed notification, delivered on the main thread, re-reads isWaiting(). Cancel asks
 * the handler to stop waiting, and the handler's notification then hides the bar.
 */
#include "driveaccess/ui/KQSignInWaitingView.h"

#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

KQSignInWaitingView::KQSignInWaitingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signInWaiting"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, barColour);
    colours.setColor(QPalette::WindowText, QColor(0x1f, 0x1f, 0x1f));
    setPalette(colours);
    setAutoFillBackground(true);
    text_ = new QLabel(tr(kWaitingText), this);
    cancel_ = new QPushButton(tr(kCancelText), this);
    cancel_->setAccessibleName(tr(kCancelText));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(text_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [] { KQAuthorizationsRedirectURI::shared().cancelWaiting(); });
    // Main-thread delivery lets the observer change visibility, which is only allowed on the GUI
    // thread.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(KQAuthorizationsRedirectURI::kWaitingDidChangeNotification), this,
        [this](const platform::Notification&) { waitingDidChange(); }, platform::NotificationCenter::Delivery::MainThread);
    // The first check covers a sign-in that was already waiting before the bar was built.
    waitingDidChange();
}

void KQSignInWaitingView::waitingDidChange()
{
    setVisible(KQAuthorizationsRedirectURI::shared().isWaiting());
}
