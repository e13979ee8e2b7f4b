#include "datalayer/ui/KQProviderItemImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <mutex>

// Outside any namespace: the macro declares the generated registration function in the
// enclosing one. Resources of a static library register only when something calls in, as
// the linker drops the object that would do it at start-up.
static void registerResources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(KQProviderItemImages); });
}

namespace {

// The pictures are drawn on a 128-point square at twice the pixel density, the size a
// large icon view asks for; smaller views scale them down.
constexpr int kPixelSize = 256;
constexpr qreal kDevicePixelRatio = 2.0;

QImage loadImage(const char* name) {
    registerResources();
    QSvgRenderer renderer(QStringLiteral(":/datalayer/ui/images/%1.svg").arg(QLatin1StringView(name)));
    if (!renderer.isValid()) {
        return QImage();
    }
    QImage image(kPixelSize, kPixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(kDevicePixelRatio);
    return image;
}

}  // namespace

QImage KQProviderItemImages::trashLightEmpty() { return loadImage("trashempty"); }

QImage KQProviderItemImages::trashLightFull() { return loadImage("trashfull"); }

QImage KQProviderItemImages::trashDarkEmpty() { return loadImage("trashempty2"); }

QImage KQProviderItemImages::trashDarkFull() { return loadImage("trashfull2"); }

QImage KQProviderItemImages::sharedIcon() { return loadImage("sharedicon"); }

QImage KQProviderItemImages::searchIcon() { return loadImage("SmartFolderIcon"); }

bool KQProviderItemImages::isDarkAppearance() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
