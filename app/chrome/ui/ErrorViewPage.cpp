/*
 * Builds the folder error page and two banners as children. On each model change it compares the
 * model with what is shown and updates only what differs: texts, slides, the dismiss button, the
 * folder page, modality and announcements. Banners are placed by hand rather than by a layout. fit
 * sizes a banner to the page width, and place slides it to its shown or hidden offset, animating
 * only when asked and while the page is visible. A resize refits everything without animation.
 */
#include "app/chrome/ui/ErrorViewPage.h"

#include "app/chrome/ChromeTexts.h"
#include "app/shared/ErrorPageModel.h"
#include "app/shared/ui/BannerSlide.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// Makes a banner with the given background and white text, hidden until its first slide, whose
// body lets the pointer through.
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

// The page in place of a folder that could not be listed: why, and whether it comes by itself.
QWidget* makeFolderErrorPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    BannerSlide::makeAlert(page);
    page->setBackgroundRole(QPalette::Base);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch();
    for (int line = 0; line < 2; ++line) {
        auto* text = new QLabel(page);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addStretch();
    page->hide();
    return page;
}

// Called before any dismiss button is added, while the text label is still the banner's only
// label.
QLabel* textOf(QWidget* banner)
{
    return banner->findChild<QLabel*>();
}

}  // namespace

ErrorViewPage::ErrorViewPage(ErrorPageModel* model, QWidget* parent, bool overTheFolderPage)
    : ErrorViewPageModalModifier(parent), model_(model), overTheFolderPage_(overTheFolderPage)
{
    // The folder's error page first, under the banners; the error banner next, so that the
    // offline banner lies over it.
    folderErrorPage_ = makeFolderErrorPage(this);
    // makeFolderErrorPage added exactly two labels, and findChildren lists them in creation order:
    // index 0 is the reason, index 1 the will-load line.
    const QList<QLabel*> lines = folderErrorPage_->findChildren<QLabel*>();
    folderErrorText_ = lines.at(0);
    folderWillLoadText_ = lines.at(1);
    folderWillLoadText_->setText(QString::fromUtf8(ChromeTexts::kFolderWillLoad));
    QFont reasonFont = folderErrorText_->font();
    reasonFont.setBold(true);
    folderErrorText_->setFont(reasonFont);
    errorBanner_ = makeBanner(errorColour, this);
    errorText_ = textOf(errorBanner_);
    dismissButton_ = BannerSlide::addDismissButton(errorBanner_);
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] {
        // The model is a QPointer, so a click after the model is gone does nothing.
        if (model_)
            model_->dismissOtherError();
    });
    offlineBanner_ = makeBanner(offlineColour, this);
    offlineText_ = textOf(offlineBanner_);
    offlineText_->setText(QString::fromUtf8(ChromeTexts::kNoNetworkConnection));
    errorSlide_ = BannerSlide::make(errorBanner_);
    offlineSlide_ = BannerSlide::make(offlineBanner_);
    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &ErrorViewPage::modelDidChange);
    // Run once by hand so the view matches the model before any notice arrives; with no model
    // every part stays hidden.
    modelDidChange();
}

void ErrorViewPage::modelDidChange()
{
    if (!model_)
        return;
    // A new message read out also when it replaces one still shown.
    bool announceError = false;
    // Comparing with the label's current text means an unchanged message is neither refitted nor
    // announced again.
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
    const bool dismissable = model_->showingOtherError && model_->errorKeptUntilDismissed;
    // Equal values mean the button's visibility is wrong. For example, a button that is hidden
    // while dismissable gives true == true, so it is shown. The banner is then refitted in place,
    // since the button can change its height.
    if (dismissButton_->isHidden() == dismissable) {
        dismissButton_->setVisible(dismissable);
        place(errorBanner_, errorSlide_, errorShown_, false);
    }
    // Only a shown banner is announced, so a text change on a hidden banner stays silent until it
    // slides in.
    if (announceError && errorShown_)
        BannerSlide::announce(errorBanner_, errorText_->text());
    if (offlineShown_ != model_->showingNoNetworkConnection) {
        offlineShown_ = model_->showingNoNetworkConnection;
        place(offlineBanner_, offlineSlide_, offlineShown_, true);
        if (offlineShown_)
            BannerSlide::announce(offlineBanner_, offlineText_->text());
    }
    // Only the view over the folder page uses showingFolderError; the other view never shows the
    // folder page.
    const bool folderError = overTheFolderPage_ && model_->showingFolderError;
    // The texts are refreshed on every change even while the page is hidden, so they are current
    // when it appears.
    folderErrorText_->setText(model_->folderErrorMessage);
    folderWillLoadText_->setVisible(model_->folderErrorWillLoad);
    // The same mismatch test applies here. On appearing, the page is announced once, with the
    // reason and the will-load line joined by a line break when both show.
    if (folderErrorPage_->isHidden() == folderError) {
        folderErrorPage_->setVisible(folderError);
        if (folderError)
            BannerSlide::announce(folderErrorPage_, model_->folderErrorWillLoad
                                                        ? folderErrorText_->text() + '\n' + folderWillLoadText_->text()
                                                        : folderErrorText_->text());
    }
    // The page in the folder's place stands for it: what lies under it is not there to click.
    setIsModal(model_->showingNoNetworkConnection || folderError);
    BannerSlide::offerDismiss(this, errorBanner_, dismissButton_, dismissable,
                              model_->showingNoNetworkConnection || folderError);
}

void ErrorViewPage::resizeEvent(QResizeEvent* event)
{
    ErrorViewPageModalModifier::resizeEvent(event);
    folderErrorPage_->setGeometry(rect());
    place(errorBanner_, errorSlide_, errorShown_, false);
    place(offlineBanner_, offlineSlide_, offlineShown_, false);
}

void ErrorViewPage::fit(QWidget* banner)
{
    // heightForWidth is -1 when the banner has no height-for-width, and the size hint's height is
    // then used. A message that wraps to two lines at a narrow width gets a taller banner.
    const int height = banner->heightForWidth(width());
    banner->resize(width(), height > 0 ? height : banner->sizeHint().height());
}

void ErrorViewPage::place(QWidget* banner, QPropertyAnimation* slide, bool shown, bool animated)
{
    fit(banner);
    // Animation is asked for only while the page is visible, so a change made while it is hidden
    // goes straight to the end position.
    BannerSlide::slide(banner, slide, this, QPoint(0, shown ? shownOffset : hiddenOffset), shown,
                       animated && isVisible());
}
