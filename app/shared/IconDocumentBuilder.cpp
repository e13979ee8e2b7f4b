#include "app/shared/IconDocumentBuilder.h"

#include "platform/MainQueue.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <vector>

namespace {

std::function<QIcon(bool)>& fileIconProvider()
{
    static std::function<QIcon(bool)> provider;
    return provider;
}

bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The page: 367 by 485, its top-right corner cut diagonally, rounded 16 elsewhere.
QPainterPath sheetBackground()
{
    QPainterPath path;
    path.moveTo(16, 0);
    path.lineTo(220.53, 0);
    path.cubicTo(228.44, 0, 236.03, 3.12, 241.65, 8.69);
    path.lineTo(358.12, 124.14);
    path.cubicTo(363.8, 129.77, 367, 137.44, 367, 145.44);
    path.lineTo(367, 469);
    path.cubicTo(367, 477.84, 359.84, 485, 351, 485);
    path.lineTo(16, 485);
    path.cubicTo(7.16, 485, 0, 477.84, 0, 469);
    path.lineTo(0, 16);
    path.cubicTo(0, 7.16, 7.16, 0, 16, 0);
    path.closeSubpath();
    return path;
}

// The folded flap over the cut corner: rounded right angle at the lower left, bowed long side.
QPainterPath topCorner()
{
    QPainterPath path;
    path.moveTo(30, 4.09);
    path.cubicTo(30, 43.18, 30, 82.27, 30, 121.36);
    path.cubicTo(30, 130.2, 37.16, 137.36, 46, 137.36);
    path.cubicTo(85.32, 137.36, 124.65, 137.36, 163.97, 137.36);
    path.cubicTo(163.97, 126.6, 41.85, 4.09, 30, 4.09);
    path.closeSubpath();
    return path;
}

// Three box blurs of the alpha channel inside `area` approximate a Gaussian of `radius`;
// the area holds the shape with room for the blur, so nothing outside it changes.
void blurAlpha(QImage& alpha, int radius, const QRect& area)
{
    const int box = std::max(1, radius / 2);
    const int w = area.width(), h = area.height();
    std::vector<int> line(size_t(std::max(w, h)));
    uchar* bits = alpha.bits();
    const qsizetype stride = alpha.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 1; horizontal >= 0; --horizontal) {
            const int length = horizontal ? w : h;
            const int lines = horizontal ? h : w;
            for (int l = 0; l < lines; ++l) {
                uchar* start = horizontal ? bits + (area.top() + l) * stride + area.left()
                                          : bits + area.top() * stride + area.left() + l;
                const qsizetype step = horizontal ? 1 : stride;
                const auto at = [&](int i) -> uchar& { return start[i * step]; };
                for (int i = 0; i < length; ++i)
                    line[size_t(i)] = at(i);
                int sum = 0;
                for (int i = -box; i <= box; ++i)
                    sum += line[size_t(std::clamp(i, 0, length - 1))];
                for (int i = 0; i < length; ++i) {
                    at(i) = uchar(sum / (2 * box + 1));
                    sum += line[size_t(std::min(i + box + 1, length - 1))];
                    sum -= line[size_t(std::max(i - box, 0))];
                }
            }
        }
    }
}

// A shadow: the shape's blurred alpha in black at `opacity`, moved by `offset`.
void drawShadow(QPainter& painter, const QPainterPath& shape, QPointF offset, int radius, qreal opacity)
{
    QImage alpha(painter.device()->width(), painter.device()->height(), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter mask(&alpha);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.setTransform(painter.transform());
        mask.translate(offset);
        mask.fillPath(shape, Qt::black);
    }
    const QRect area = painter.transform()
                           .map(shape.translated(offset))
                           .boundingRect()
                           .toAlignedRect()
                           .adjusted(-2 * radius, -2 * radius, 2 * radius, 2 * radius)
                           .intersected(alpha.rect());
    blurAlpha(alpha, radius, area);
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::black);
    {
        QPainter tint(&shadow);
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, alpha);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, shadow);
    painter.restore();
}

QColor grey(int level)
{
    return QColor(level, level, level);
}

}  // namespace

IconDocumentBuilder& IconDocumentBuilder::shared()
{
    // Lives until the process ends: views keep the icons it hands out.
    static IconDocumentBuilder* builder = new IconDocumentBuilder();
    return *builder;
}

const QStringList& IconDocumentBuilder::kinds()
{
    static const QStringList order{QStringLiteral("gdoc"), QStringLiteral("gform"), QStringLiteral("gsheet"),
                                   QStringLiteral("gslides"), QStringLiteral("gdraw")};
    return order;
}

void IconDocumentBuilder::setFileIconProvider(std::function<QIcon(bool isFolder)> provider)
{
    fileIconProvider() = std::move(provider);
}

IconDocumentBuilder::IconDocumentBuilder()
{
    // Drawing needs fonts and pixmaps; a program without a GUI answers system icons.
    if (hasGuiApplication())
        platform::MainQueue::async(this, [this] { renderIcons(0); });
}

void IconDocumentBuilder::renderIcons(qsizetype next)
{
    // One kind per turn, so the main thread is held for one drawing at a time.
    const QString& kind = kinds().at(next);
    const QImage page = render(kind);
    m_images.insert(kind, page);
    m_icons.insert(kind, page.isNull() ? QIcon() : QIcon(QPixmap::fromImage(page)));
    emit kindRendered(kind);
    if (next + 1 < kinds().size())
        platform::MainQueue::async(this, [this, next] { renderIcons(next + 1); });
}

QIcon IconDocumentBuilder::icon(const platform::ContentType& type)
{
    const auto drawn = m_icons.constFind(type.preferredFilenameExtension());
    if (drawn != m_icons.constEnd() && !drawn->isNull())
        return *drawn;
    return systemIcon(type);
}

QIcon IconDocumentBuilder::systemIcon(const platform::ContentType& type)
{
    const auto cached = m_systemIcons.constFind(type.identifier());
    if (cached != m_systemIcons.constEnd())
        return *cached;

    const bool isFolder = type.conformsTo(platform::ContentType::folder()) ||
                          type.conformsTo(platform::ContentType::directory());
    QIcon found;
    const QMimeType mime = QMimeDatabase().mimeTypeForName(
        isFolder ? QStringLiteral("inode/directory") : type.preferredMimeType());
    if (mime.isValid()) {
        found = QIcon::fromTheme(mime.iconName());
        if (found.isNull())
            found = QIcon::fromTheme(mime.genericIconName());
    }
    if (found.isNull() && fileIconProvider())
        found = fileIconProvider()(isFolder);
    if (found.isNull() && hasGuiApplication()) {
        // Neither a theme nor a style to ask: a blank page says "a file".
        static const QIcon blank(QPixmap::fromImage(render(QString())));
        found = blank;
    }
    m_systemIcons.insert(type.identifier(), found);
    return found;
}

QImage IconDocumentBuilder::render(const QString& kind)
{
    QImage image(imageSize, imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(padding, padding);

    // The page, centred: 368 by 485, clipped to a rounded frame, lit from top to bottom.
    const QRectF frame((canvasSize - 368) / 2.0, (canvasSize - 485) / 2.0, 368, 485);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, 16, 16);
    const QPainterPath page = sheetBackground().translated(frame.topLeft()).intersected(rounded);
    drawShadow(painter, page, QPointF(0, 9), 4, 0.3);
    QLinearGradient light(frame.topLeft(), frame.bottomLeft());
    light.setColorAt(0, grey(239));
    light.setColorAt(1, grey(251));
    painter.fillPath(page, light);

    // The glyph, 256 wide, centred.
    if (!kind.isEmpty()) {
        QSvgRenderer glyph(QStringLiteral(":/app/shared/artwork/kinds/%1.svg").arg(kind));
        if (glyph.isValid()) {
            const QSizeF natural = glyph.defaultSize();
            const qreal height = natural.width() > 0 ? 256 * natural.height() / natural.width() : 256;
            glyph.render(&painter, QRectF((canvasSize - 256) / 2.0, (canvasSize - height) / 2.0, 256, height));
        }
    }

    // The fold over the cut corner; its gradient spans the whole canvas, so the stops fall
    // on the flap.
    const QPainterPath fold = topCorner().translated(273, 11);
    drawShadow(painter, fold, QPointF(-8, 8), 12, 0.28);
    QLinearGradient crease(QPointF(0, canvasSize), QPointF(canvasSize, 0));
    crease.setColorAt(0.65, grey(253));
    crease.setColorAt(0.70, grey(245));
    crease.setColorAt(0.82, grey(225));
    painter.fillPath(fold, crease);

    // The kind's name in capitals, 40 above the canvas's bottom.
    if (!kind.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(70);
        font.setWeight(QFont::Light);
        painter.setFont(font);
        painter.setPen(grey(123));
        const QRectF text(0, 0, canvasSize, canvasSize - 40);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignBottom, kind.toUpper());
    }
    painter.end();
    return image;
}
