#include "app/chrome/ui/ErrorViewPage.h"

#include "app/chrome/ChromeTexts.h"
#include "app/shared/ErrorPageModel.h"
#include "app/shared/ui/BannerSlide.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

QWidget* makeBanner(const QColor& colour, QWidget* parent)
{
    auto* banner = new QWidget(parent);
    BannerSlide::makeAlert(banner);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    banner->setPalette(palette);
    banner->setAutoFillBackground(true);
    banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = new QLabel(banner);
    // Error texts come from outside: never read them as markup.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(banner);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(text);
    banner->hide();
    return banner;
}

QLabel* textOf(QWidget* banner)
{
    return banner->findChild<QLabel*>();
}

}  // namespace

ErrorViewPage::ErrorViewPage(ErrorPageModel* model, QWidget* parent)
    : ErrorViewPageModalModifier(parent), model_(model)
{
    // The error banner first, so that the offline banner lies over it.
    errorBanner_ = makeBanner(errorColour, this);
    errorText_ = textOf(errorBanner_);
    offlineBanner_ = makeBanner(offlineColour, this);
    offlineText_ = textOf(offlineBanner_);
    offlineText_->setText(QString::fromUtf8(ChromeTexts::kNoNetworkConnection));
    errorSlide_ = BannerSlide::make(errorBanner_);
    offlineSlide_ = BannerSlide::make(offlineBanner_);
    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &ErrorViewPage::modelDidChange);
    modelDidChange();
}

void ErrorViewPage::modelDidChange()
{
    if (!model_)
        return;
    // A new message read out also when it replaces one still shown.
    bool announceError = false;
    if (errorText_->text() != model_->errorMessage) {
        errorText_->setText(model_->errorMessage);
        fit(errorBanner_);
        announceError = true;
    }
    if (errorShown_ != model_->showingOtherError) {
        errorShown_ = model_->showingOtherError;
        place(errorBanner_, errorSlide_, errorShown_, true);
        announceError = true;
    }
    if (announceError && errorShown_)
        BannerSlide::announce(errorBanner_, errorText_->text());
    if (offlineShown_ != model_->showingNoNetworkConnection) {
        offlineShown_ = model_->showingNoNetworkConnection;
        place(offlineBanner_, offlineSlide_, offlineShown_, true);
        if (offlineShown_)
            BannerSlide::announce(offlineBanner_, offlineText_->text());
    }
    setIsModal(model_->showingNoNetworkConnection);
}

void ErrorViewPage::resizeEvent(QResizeEvent* event)
{
    ErrorViewPageModalModifier::resizeEvent(event);
    place(errorBanner_, errorSlide_, errorShown_, false);
    place(offlineBanner_, offlineSlide_, offlineShown_, false);
}

void ErrorViewPage::fit(QWidget* banner)
{
    const int height = banner->heightForWidth(width());
    banner->resize(width(), height > 0 ? height : banner->sizeHint().height());
}

void ErrorViewPage::place(QWidget* banner, QPropertyAnimation* slide, bool shown, bool animated)
{
    fit(banner);
    BannerSlide::slide(banner, slide, this, QPoint(0, shown ? shownOffset : hiddenOffset), shown,
                       animated && isVisible());
}
