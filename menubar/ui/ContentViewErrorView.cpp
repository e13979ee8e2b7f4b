/*
 * Shows two sliding banners over the popover's content, driven by the error page model. The error
 * banner is square and can carry a dismiss button; the rounded offline banner lies over it. Each
 * model change updates the error text, the shown states and the dismiss button. It then places the
 * banners through BannerSlide, at a shown or hidden offset inside the content rectangle that the
 * parent sets. While the offline banner is shown, the view stops letting mouse presses through and
 * swallows them.
 */
#include "menubar/ui/ContentViewErrorView.h"

#include "app/shared/ErrorPageModel.h"
#include "app/shared/ui/BannerSlide.h"
#include "menubar/MenuBarStrings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace menubar {

namespace {

// A coloured banner with white centred text; the offline one has rounded corners.
class Banner : public QWidget {
public:
    Banner(const QColor& colour, qreal radius, QMargins margins, QWidget* parent)
        : QWidget(parent), m_colour(colour), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        BannerSlide::makeAlert(this);
        // Left public so the owner can set and read the banner's message.
        text = new QLabel(this);
        // Drive's messages come from outside: never read them as markup.
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        // Word wrap gives the layout a height for each width, which place uses to size the banner
        // to its text.
        text->setWordWrap(true);
        QPalette white = text->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(white);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(margins);
        layout->addWidget(text);
        hide();
    }

    QLabel* text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of 0 gives a plain rectangle.
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, m_colour);
    }

private:
    QColor m_colour;
    qreal m_radius;
};

}  // namespace

ContentViewErrorView::ContentViewErrorView(ErrorPageModel* errormodel, QWidget* parent)
    : QWidget(parent), m_errormodel(errormodel)
{
    // The error banner first, so that the offline banner lies over it.
    auto* error = new Banner(errorColour, 0, QMargins(20, 30, 20, 20), this);
    m_errorBanner = error;
    m_errorText = error->text;
    // The dismiss button is added to the error banner only; the offline banner has none.
    m_dismissButton = BannerSlide::addDismissButton(error);
    connect(m_dismissButton, &QAbstractButton::clicked, this, [this] {
        // Guarded because the view may have been made without a model.
        if (m_errormodel)
            m_errormodel->dismissOtherError();
    });
    auto* offline = new Banner(offlineColour, 6, QMargins(0, 30, 0, 20), this);
    offline->text->setText(QString::fromUtf8(MenuBarStrings::kNoNetworkConnection));
    m_offlineBanner = offline;
    // The slides are made only after both banners exist.
    m_errorSlide = BannerSlide::make(m_errorBanner);
    m_offlineSlide = BannerSlide::make(m_offlineBanner);
    // Lets presses pass through until modelDidChange sets the attribute from the offline state.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_errormodel)
        connect(m_errormodel, &platform::ObservableModel::changed, this, &ContentViewErrorView::modelDidChange);
    modelDidChange();
}

void ContentViewErrorView::setContentRect(const QRect& content)
{
    m_content = content;
    // Re-places both banners without animation, so a resize snaps them into the new rectangle.
    place(m_errorBanner, m_errorSlide, shownErrorOffset, m_errorShown, false);
    place(m_offlineBanner, m_offlineSlide, shownOfflineOffset, m_offlineShown, false);
}

void ContentViewErrorView::modelDidChange()
{
    if (!m_errormodel)
        return;
    // A new message read out also when it replaces one still shown.
    bool announceError = false;
    if (m_errorText->text() != m_errormodel->errorMessage) {
        m_errorText->setText(m_errormodel->errorMessage);
        // Re-placed at once because the new text may wrap to a different height.
        place(m_errorBanner, m_errorSlide, shownErrorOffset, m_errorShown, false);
        announceError = true;
    }
    if (m_errorShown != m_errormodel->showingOtherError) {
        m_errorShown = m_errormodel->showingOtherError;
        // Only a change in the shown state animates the slide.
        place(m_errorBanner, m_errorSlide, shownErrorOffset, m_errorShown, true);
        announceError = true;
    }
    const bool dismissable = m_errormodel->showingOtherError && m_errormodel->errorKeptUntilDismissed;
    // When isHidden equals dismissable, the button's visibility is out of step with the model; the
    // banner is re-placed because the button may change its height.
    if (m_dismissButton->isHidden() == dismissable) {
        m_dismissButton->setVisible(dismissable);
        place(m_errorBanner, m_errorSlide, shownErrorOffset, m_errorShown, false);
    }
    // Announced only while the banner is shown, after either a new text or a newly shown banner.
    if (announceError && m_errorShown)
        BannerSlide::announce(m_errorBanner, m_errorText->text());
    if (m_offlineShown != m_errormodel->showingNoNetworkConnection) {
        m_offlineShown = m_errormodel->showingNoNetworkConnection;
        place(m_offlineBanner, m_offlineSlide, shownOfflineOffset, m_offlineShown, true);
        if (m_offlineShown)
            BannerSlide::announce(m_offlineBanner, QString::fromUtf8(MenuBarStrings::kNoNetworkConnection));
    }
    // Only the offline banner blocks the content beneath; the error banner on its own leaves the
    // content usable.
    m_blocking = m_offlineShown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_blocking);
    BannerSlide::offerDismiss(this, m_errorBanner, m_dismissButton, dismissable, m_blocking);
}

void ContentViewErrorView::mousePressEvent(QMouseEvent* event)
{
    // Only reached while offline: the press goes nowhere.
    event->accept();
}

void ContentViewErrorView::place(QWidget* banner, QPropertyAnimation* slide, int offset, bool shown, bool animated)
{
    const int width = m_content.width();
    // The height follows the width when the layout wraps text; otherwise it comes from the size
    // hint.
    const int height = banner->layout()->hasHeightForWidth() ? banner->layout()->totalHeightForWidth(width)
                                                             : banner->sizeHint().height();
    banner->resize(width, height);
    // Animates only while the view is visible, so changes made while it is hidden take effect at
    // once.
    BannerSlide::slide(banner, slide, this, QPoint(m_content.left(), m_content.top() + (shown ? offset : hiddenOffset)),
                       shown, animated && isVisible());
}

}  // namespace menubar
