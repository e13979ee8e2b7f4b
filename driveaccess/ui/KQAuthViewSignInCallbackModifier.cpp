/*
 * Forwards the URLs a program receives, together with the view, to the process's single redirect
 * handler.
 */
#include "driveaccess/ui/KQAuthViewSignInCallbackModifier.h"

#include "driveaccess/KQAuthorizationsRedirectURI.h"

namespace KQAuthViewSignInCallbackModifier {

void signInCallBackHandler(QWidget* view, platform::UrlSchemeHandoff& handoff)
{
    KQAuthorizationsRedirectURI::shared().handleURLs(handoff, view);
}

}  // namespace KQAuthViewSignInCallbackModifier
