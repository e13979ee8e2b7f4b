#include "app/chrome/ui/WelcomeViewModifier.h"

#include "app/chrome/OnBoarding_WhatsNewItem.h"
#include "app/chrome/ui/WelcomeWhatsNewView.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

WelcomeViewModifier::WelcomeViewModifier(QWidget* content) : QObject(content), content_(content)
{
    content_->installEventFilter(this);
}

bool WelcomeViewModifier::isShowingWelcome() const
{
    return !sheet_.isNull() && !sheet_->isHidden();
}

WelcomeWhatsNewView* WelcomeViewModifier::sheet() const
{
    return sheet_.data();
}

bool WelcomeViewModifier::firstLaunchCheck()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString key = QLatin1String(OnBoardingKeys::kLastSavedVersion);
    // A value of another type counts as absent and is replaced by a proper text below.
    if (defaults.object(key).typeId() == QMetaType::QString)
        return false;
    QString version =
        platform::BundleInfo::main().string(QLatin1String(platform::bundlekeys::kVersion)).value_or(QString());
    // Storing nothing would remove the key and bring the sheet back at every start.
    if (version.isEmpty())
        version = QStringLiteral("0");
    defaults.setString(key, version);
    return true;
}

bool WelcomeViewModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Show && !decided_) {
        decided_ = true;
        if (firstLaunchCheck()) {
            // After the window itself is on screen, so that the sheet has a window to sit on.
            QTimer::singleShot(0, this, [this] {
                sheet_ = new WelcomeWhatsNewView(content_->window());
                sheet_->setAttribute(Qt::WA_DeleteOnClose);
                sheet_->open();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
