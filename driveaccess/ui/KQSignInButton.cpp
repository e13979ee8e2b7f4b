/*
 * Builds a flat button that shows the caller's label and starts a sign-in on the account store
 * when clicked. The window check is installed first.
 */
#include "driveaccess/ui/KQSignInButton.h"

#include "driveaccess/ui/KQPresentingWindow.h"

#include <QHBoxLayout>

KQSignInButton::KQSignInButton(Content content, QWidget* parent, KQAuthUsers& users) : QPushButton(parent), users_(users)
{
    setFlat(true);
    KQPresentingWindow::install();
    // With no content function, or one that returns null, the button is left without a label.
    if (QWidget* label = content ? content() : nullptr) {
        // The label only shows: clicks belong to the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        // The minimum size comes from the label's hint, so the layout cannot shrink the button
        // below its label.
        setMinimumSize(label->sizeHint());
    }
    connect(this, &QPushButton::clicked, this, [this] { users_.signIn(); });
}
