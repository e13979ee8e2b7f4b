#include "settings/ui/SettingsPanelWebBrowserView.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/SettingsKeys.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>

namespace {

// Room the button's frame, icon and arrow take beside the name.
constexpr int kChromeWidth = 48;
constexpr int kMenuTextWidth = 320;

// Menu and button texts read '&' as a mnemonic marker.
QString literalText(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QPixmap emptyIcon()
{
    QPixmap empty(SettingsPanelWebBrowserView::kIconSize, SettingsPanelWebBrowserView::kIconSize);
    empty.fill(Qt::transparent);
    return empty;
}

}  // namespace

SettingsPanelWebBrowserView::SettingsPanelWebBrowserView(QWidget* parent)
    : QToolButton(parent), identifiers_(platform::Workspace::applicationsForScheme(QStringLiteral("http")))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(kIconSize, kIconSize));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(tr("Default Web Browser"));

    auto* menu = new QMenu(this);
    for (const QString& identifier : std::as_const(identifiers_)) {
        const QString name = fontMetrics().elidedText(applicationName(identifier), Qt::ElideRight, kMenuTextWidth);
        QAction* entry = menu->addAction(QIcon(applicationIcon(identifier)), literalText(name));
        connect(entry, &QAction::triggered, this, [this, identifier] { setSelection(identifier); });
    }
    setMenu(menu);
    showSelection();
}

QString SettingsPanelWebBrowserView::applicationName(const std::optional<QString>& identifier)
{
    return platform::Workspace::applicationName(identifier.value_or(QString()));
}

QPixmap SettingsPanelWebBrowserView::applicationIcon(const QString& identifier)
{
    const QString icon = platform::Workspace::applicationIcon(identifier);
    if (icon.isEmpty())
        return emptyIcon();
    QPixmap pixmap;
    if (QFileInfo(icon).isAbsolute()) {
        // Read as an image whatever the file is called; anything else gives no icon.
        QImageReader reader(icon);
        reader.setDecideFormatFromContent(true);
        if (reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(QSize(kIconSize, kIconSize));
        const QImage image = reader.read();
        if (!image.isNull())
            pixmap = QPixmap::fromImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        pixmap = QIcon::fromTheme(icon).pixmap(kIconSize, kIconSize);
    }
    if (pixmap.isNull())
        return emptyIcon();
    return pixmap;
}

void SettingsPanelWebBrowserView::setSelection(const std::optional<QString>& selection)
{
    selection_ = selection;
    // Absent reads as the empty text, so an absent pick while nothing is stored stores nothing.
    const QString key = QString::fromLatin1(SettingsKeys::kWebBrowser);
    if (platform::UserDefaults::shared().string(key).value_or(QString()) != selection.value_or(QString()))
        platform::UserDefaults::shared().setString(key, selection.value_or(QString()));
    showSelection();
}

void SettingsPanelWebBrowserView::showEvent(QShowEvent* event)
{
    QToolButton::showEvent(event);
    if (event->spontaneous())
        return;
    // Only shown: the desktop's handler stands for "none chosen" and is never stored.
    selection_ = platform::Workspace::webBrowser(
        platform::UserDefaults::shared().string(QString::fromLatin1(SettingsKeys::kWebBrowser)));
    // The same choice may have another name or icon by now: its entry installed, removed or updated.
    showSelection();
}

void SettingsPanelWebBrowserView::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    showSelection();
}

QSize SettingsPanelWebBrowserView::minimumSizeHint() const
{
    // The name is elided to the room the row leaves, never the other way round.
    return {kChromeWidth + kIconSize * 2, QToolButton::minimumSizeHint().height()};
}

void SettingsPanelWebBrowserView::showSelection()
{
    const QString name = applicationName(selection_);
    setIcon(QIcon(applicationIcon(selection_.value_or(QString()))));
    setText(literalText(fontMetrics().elidedText(name, Qt::ElideRight, qMax(0, width() - kChromeWidth))));
    setAccessibleName(name);
}
