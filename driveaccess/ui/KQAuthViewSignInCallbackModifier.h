#pragma once
// Hands the URLs a program receives to a pending browser sign-in while `view` lives. URLs
// that no sign-in waits for, or that it refuses, change nothing.

#include <QWidget>

namespace platform {
class UrlSchemeHandoff;
}

namespace KQAuthViewSignInCallbackModifier {

void signInCallBackHandler(QWidget* view, platform::UrlSchemeHandoff& handoff);

}  // namespace KQAuthViewSignInCallbackModifier
