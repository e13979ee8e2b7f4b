/*
 * Lays out the welcome sheet. OnBoarding_WhatsNew builds a centred column with a header, one row
 * per item, a Continue button and optional policy links. WelcomeWhatsNewView wraps it in a
 * fixed-size, window-modal dialog. The dialog reads the presentation style from the standard
 * defaults to choose between the welcome and what's-new lists, and takes the app name from the
 * main bundle. Continue emits continueClicked, which the dialog turns into accept. Footer
 * addresses come from build macros and pass through httpsOnly before any link is made.
 */
#include "app/chrome/ui/WelcomeWhatsNewView.h"

#include "app/shared/ChromeArtwork.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef DT_PRIVACY_POLICY_URL
#define DT_PRIVACY_POLICY_URL ""
#endif
#ifndef DT_TERMS_OF_SERVICE_URL
#define DT_TERMS_OF_SERVICE_URL ""
#endif

namespace {

// Base for the title font: qRound(600 * 0.07) gives 42-pixel titles.
constexpr double kRefSize = 600;

QUrl httpsOnly(const char* address)
{
    // StrictMode makes addresses with disallowed characters invalid. The scheme must then be https
    // and the host non-empty, else an empty QUrl comes back.
    const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

// The items' symbols are ours, tinted with the accent colour, so they show on any desktop.
QPixmap symbol(const QString& imagename, const QWidget* widget)
{
    // The icon is 40 by 40 logical pixels, rendered at the widget's device pixel ratio.
    return ChromeArtwork::pixmap(imagename, QSize(40, 40), widget->devicePixelRatioF(),
                                 widget->palette().color(QPalette::Highlight));
}

QLabel* titleLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so an app name that contains markup characters shows literally.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(qRound(kRefSize * 0.07));
    font.setBold(true);
    label->setFont(font);
    // An invalid colour, such as the QColor() the header passes, keeps the label's own text
    // colour.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

QWidget* section(const OnBoarding_WhatsNewItem& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setMaximumWidth(650);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 24);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbol(item.imagename, row));
    // The fixed 100-pixel icon column lines up the texts of all rows; its right margin of 12 sets
    // the icon apart from them.
    icon->setFixedWidth(100);
    icon->setAlignment(Qt::AlignRight | Qt::AlignTop);
    icon->setContentsMargins(0, 0, 12, 0);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(item.title, row);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* description = new QLabel(item.description, row);
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    // Dims the description to 90 percent opacity under the bold title.
    auto* faded = new QGraphicsOpacityEffect(description);
    faded->setOpacity(0.9);
    description->setGraphicsEffect(faded);
    texts->addWidget(title);
    texts->addWidget(description);
    // Stretch 1 gives the texts all the width left after the icon, so long descriptions wrap.
    layout->addLayout(texts, 1);
    return row;
}

}  // namespace

OnBoarding_WhatsNew::OnBoarding_WhatsNew(QList<OnBoarding_WhatsNewItem> welcomItems,
                                         QList<OnBoarding_WhatsNewItem> whatsnewItems, bool isUpdate,
                                         QString appName, QWidget* parent)
    : QWidget(parent), items_(isUpdate ? std::move(whatsnewItems) : std::move(welcomItems))
{
    auto* column = new QWidget(this);
    column->setMaximumWidth(600);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 22);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(40, 11, 0, 48);
    header->setSpacing(0);
    if (isUpdate) {
        header->addWidget(titleLabel(tr("What's New"), QColor(), column));
    } else {
        header->addWidget(titleLabel(tr("Welcome to"), QColor(), column));
        header->addWidget(titleLabel(appName, column->palette().color(QPalette::Highlight), column));
    }
    stack->addLayout(header);
    for (const OnBoarding_WhatsNewItem& item : std::as_const(items_))
        stack->addWidget(section(item, column));
    // The stretch pushes the button and the footer to the bottom when there are few items.
    stack->addStretch(1);

    continue_ = new QPushButton(tr("Continue"), column);
    continue_->setFlat(true);
    continue_->setDefault(true);
    continue_->setCursor(Qt::PointingHandCursor);
    QFont buttonFont = continue_->font();
    buttonFont.setPixelSize(14);
    buttonFont.setWeight(QFont::Medium);
    continue_->setFont(buttonFont);
    const QColor accent = palette().color(QPalette::Highlight);
    // The accent colour's #rrggbb name fills the style sheet, so the button follows the palette's
    // highlight colour.
    continue_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px;"
                                            " padding: 12px 100px; }")
                                 .arg(accent.name()));
    connect(continue_, &QPushButton::clicked, this, &OnBoarding_WhatsNew::continueClicked);
    stack->addWidget(continue_, 0, Qt::AlignHCenter);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 11);
    footer->addStretch(1);
    const std::pair<QUrl, QString> links[] = {{WelcomeWhatsNewView::privacyPolicyUrl(), tr("Privacy policy")},
                                              {WelcomeWhatsNewView::termsOfServiceUrl(), tr("Terms of Service")}};
    for (const auto& [url, title] : links) {
        // An address that httpsOnly rejected gives no link, so footerLinks can be empty.
        if (url.isEmpty())
            continue;
        // Both the encoded address and the title are HTML-escaped, so neither can break the anchor
        // markup.
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), title.toHtmlEscaped()),
                                column);
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Turned off so that activation goes only through the handler below, which opens the
        // checked url captured here.
        link->setOpenExternalLinks(false);
        // Opened through the desktop's browser hand-over, which takes http and https alone.
        connect(link, &QLabel::linkActivated, link, [url] { platform::Workspace::openInBrowser(url); });
        QFont small = link->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        link->setFont(small);
        footer->addWidget(link);
        links_ << link;
    }
    footer->addStretch(1);
    stack->addLayout(footer);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column, capped at 600 pixels, sits centred in the 700-pixel sheet.
    outer->addWidget(column, 0, Qt::AlignHCenter);
}

WelcomeWhatsNewView::WelcomeWhatsNewView(QWidget* parent) : QDialog(parent)
{
    const QVariant style = platform::UserDefaults::standard().object(QLatin1String(OnBoardingKeys::kPresentationStyle));
    // Only a stored integer 1 asks for the what's-new list.
    const bool isUpdate = (style.typeId() == QMetaType::LongLong || style.typeId() == QMetaType::Int) &&
                          style.toLongLong() == 1;
    const QString appName =
        platform::BundleInfo::main().string(QLatin1String(platform::bundlekeys::kExecutable)).value_or(QString());
    whatsNew_ = new OnBoarding_WhatsNew(OnBoarding_WhatsNewItem::welcomItems(),
                                        OnBoarding_WhatsNewItem::whatsnewItems(), isUpdate, appName, this);
    connect(whatsNew_, &OnBoarding_WhatsNew::continueClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(whatsNew_);
    setWindowTitle(isUpdate ? tr("What's New") : tr("Welcome"));
    setFixedSize(sheetWidth, sheetHeight);
    // Window-modal blocks input to the parent window's hierarchy only, so other top-level windows
    // stay usable.
    setWindowModality(Qt::WindowModal);
}

QUrl WelcomeWhatsNewView::privacyPolicyUrl()
{
    return httpsOnly(DT_PRIVACY_POLICY_URL);
}

QUrl WelcomeWhatsNewView::termsOfServiceUrl()
{
    return httpsOnly(DT_TERMS_OF_SERVICE_URL);
}
