/*
 * Paints the tray icon from the progress view model's flag and the error page model's two flags.
 * Each update redraws a 22-pixel and a 44-pixel image into a QIcon and emits it. A frame timer
 * runs only while the bar is visible, and each tick repaints. The tint is the XEmbed tray's
 * foreground colour on xcb, otherwise the application palette, and a change in either one redraws
 * the icon.
 */
#include "menubar/MenuBarButtonView.h"

#include "app/shared/ErrorPageModel.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/ProgressViewModel.h"
#include "platform/SystemTrayColors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTimer>

#include <mutex>

// Outside any namespace: the macro declares the generated registration function in the
// enclosing one.
static void registerMenuBarArtwork()
{
    static std::once_flag once;
    // drawArtwork calls this on every draw, so call_once makes the resource registration happen
    // only the first time.
    std::call_once(once, [] { Q_INIT_RESOURCE(menubar); });
}

namespace menubar {

namespace {

const QColor kBarBlue(0, 122, 255);
const QColor kNoNetworkRed(255, 59, 48);
const QColor kOtherErrorOrange(255, 149, 0);

// Sizes in points of the 22-point picture.
constexpr qreal kMargin = 1;          // above and below the program's picture
constexpr qreal kBarWidth = 18;
constexpr qreal kBarHeight = 4;
constexpr qreal kSymbolHeight = 13;   // the triangles, as a 13-point symbol
const QPointF kSymbolOffset(2, 3);    // right and down from the centre
constexpr qreal kSegmentShare = 0.4;  // of the bar's width

// The artwork drawn in `color` into `target`, its proportions kept and centred.
void drawArtwork(QPainter& painter, const char* name, const QRectF& target, const QColor& color)
{
    registerMenuBarArtwork();
    QSvgRenderer renderer(QStringLiteral(":/menubar/artwork/%1.svg").arg(QLatin1String(name)));
    if (!renderer.isValid())
        return;
    // Worked case: a 100×50 view box fitted into the icon's target (0,1,22,20) becomes 22×11,
    // centred at (11,11), so place is (0,5.5,22,11).
    const QSizeF fitted = renderer.viewBoxF().size().scaled(target.size(), Qt::KeepAspectRatio);
    const QRectF place(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    // Drawn alone first so the tint covers exactly the artwork's pixels.
    const QRect pixels = place.toAlignedRect();
    // A zero-sized fit, for example from an empty target, rounds to an empty rect; returning
    // avoids building and drawing a null image.
    if (pixels.isEmpty())
        return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&layerPainter, place.translated(-pixels.topLeft()));
        // SourceIn keeps the colour only where the artwork left alpha, so the layer becomes the
        // artwork's shape, with its antialiased edges, in the one colour.
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(layer.rect(), color);
    }
    // The layer passes through the outer painter, so the scale and the fading opacity set in
    // image() both apply to it.
    painter.drawImage(pixels.topLeft(), layer);
}

}  // namespace

MenuBarButtonView::MenuBarButtonView(ProgressViewModel* progressViewModel, ErrorPageModel* errormodel,
                                     QObject* parent)
    : QObject(parent),
      m_progressViewModel(progressViewModel),
      m_errormodel(errormodel),
      m_frameTimer(new QTimer(this))
{
    // An XEmbed tray names the colour its icons take; a StatusNotifierItem host draws on the
    // desktop's theme, which the application palette follows.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_trayColors = new platform::SystemTrayColors(qgetenv("DISPLAY"), this);
        connect(m_trayColors, &platform::SystemTrayColors::changed, this, [this] { setIconColor(panelColor()); });
    }
    // Palette changes arrive as events on the application object, and this filter sees them; with
    // no application object the tint never follows the palette.
    if (qApp)
        qApp->installEventFilter(this);
    m_iconColor = panelColor();
    connect(m_frameTimer, &QTimer::timeout, this, &MenuBarButtonView::advanceFrame);
    if (progressViewModel)
        connect(progressViewModel, &ProgressViewModel::isDownloadProgressVisisbleChanged, this,
                &MenuBarButtonView::update);
    if (errormodel)
        connect(errormodel, &platform::ObservableModel::changed, this, &MenuBarButtonView::update);
    // Draws the first icon now, so icon() is valid before any model sends a signal.
    update();
}

bool MenuBarButtonView::isAnimating() const
{
    return m_frameTimer->isActive();
}

QColor MenuBarButtonView::panelColor() const
{
    if (m_trayColors && m_trayColors->foreground())
        return QColor::fromRgb(*m_trayColors->foreground());
    return QGuiApplication::palette().color(QPalette::WindowText);
}

bool MenuBarButtonView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the application's palette change is handled, and every event still goes on to the base
    // filter unchanged.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        setIconColor(panelColor());
    return QObject::eventFilter(watched, event);
}

void MenuBarButtonView::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

QImage MenuBarButtonView::image(int pixels) const
{
    // The models are held through QPointer, so a destroyed model reads as false and its overlay
    // disappears.
    const bool transferring = m_progressViewModel && m_progressViewModel->isDownloadProgressVisisble();
    const bool offline = m_errormodel && m_errormodel->showingNoNetworkConnection;
    const bool failed = m_errormodel && m_errormodel->showingOtherError;

    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // With 44 pixels the scale is 2, so all drawing below stays in 22-point units.
    painter.scale(qreal(pixels) / pointSize, qreal(pixels) / pointSize);

    painter.setOpacity(transferring ? 0.2 : 1.0);
    drawArtwork(painter, MenuBarStrings::kMenuBarIcon, QRectF(0, kMargin, pointSize, pointSize - 2 * kMargin),
                m_iconColor);
    painter.setOpacity(1.0);

    if (transferring) {
        // An indeterminate bar: a segment sweeping across a pale track.
        const QRectF track((pointSize - kBarWidth) / 2, (pointSize - kBarHeight) / 2, kBarWidth, kBarHeight);
        const qreal radius = kBarHeight / 2;
        QColor pale = kBarBlue;
        pale.setAlphaF(0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pale);
        painter.drawRoundedRect(track, radius, radius);
        // At least half the segment is always on the track, so every frame shows motion.
        const qreal segment = kBarWidth * kSegmentShare;
        // Segment width is 7.2. At frame 0, left is 2−3.6 = −1.6, so the segment spans −1.6 to 5.6
        // and its centre sits on the track's left end. At frame 24, left is 16.4 and the centre
        // sits at 20, the right end. The clip cuts off whatever lies outside the track.
        const qreal left = track.left() - segment / 2 + kBarWidth * m_frame / frameCount;
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        painter.setClipPath(clip);
        painter.setBrush(kBarBlue);
        painter.drawRoundedRect(QRectF(left, track.top(), segment, kBarHeight), radius, radius);
        painter.setClipping(false);
    }

    // The symbol is 13×14.44 points, centred at (11,11)+(2,3) = (13,14). Both triangles share this
    // rect, and the orange one is drawn last, so it covers the red.
    const QSizeF symbol(kSymbolHeight * 20 / 18, kSymbolHeight);
    const QPointF centre = QPointF(pointSize / 2.0, pointSize / 2.0) + kSymbolOffset;
    const QRectF symbolRect(centre - QPointF(symbol.width() / 2, symbol.height() / 2), symbol);
    if (offline)
        drawArtwork(painter, MenuBarStrings::kNoNetworkSymbol, symbolRect, kNoNetworkRed);
    if (failed)
        drawArtwork(painter, MenuBarStrings::kOtherErrorSymbol, symbolRect, kOtherErrorOrange);
    return canvas;
}

void MenuBarButtonView::update()
{
    const bool transferring = m_progressViewModel && m_progressViewModel->isDownloadProgressVisisble();
    // The frame resets only when the timer starts, so repeated updates during a sweep keep its
    // position.
    if (transferring && !m_frameTimer->isActive()) {
        m_frame = 0;
        m_frameTimer->start(frameIntervalMs);
    } else if (!transferring && m_frameTimer->isActive()) {
        m_frameTimer->stop();
    }
    QIcon icon;
    for (const int pixels : {pointSize, 2 * pointSize})
        icon.addPixmap(QPixmap::fromImage(image(pixels)));
    m_icon = icon;
    emit iconChanged(m_icon);
}

void MenuBarButtonView::advanceFrame()
{
    // Taking the modulo of frameCount+1 runs frames 0 through 24 inclusive before wrapping back to
    // 0.
    m_frame = (m_frame + 1) % (frameCount + 1);
    update();
}

}  // namespace menubar
