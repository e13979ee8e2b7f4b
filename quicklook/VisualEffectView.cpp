/*
 * Paints the panel background and tells whether an X11 compositing manager runs. isCompositing
 * asks the X server who owns the compositing-manager selection atom. When the top-level window has
 * WA_TranslucentBackground set, paintEvent clears the widget to transparent and fills a rounded
 * rectangle with the window colour at 86% opacity; otherwise it fills the whole rectangle
 * opaquely.
 */
#include "quicklook/VisualEffectView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <xcb/xcb.h>

namespace {
constexpr qreal kTintOpacity = 0.86;
constexpr qreal kCornerRadius = 10;
}  // namespace

VisualEffectView::VisualEffectView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

bool VisualEffectView::isCompositing()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S0";
    // With only_if_exists set to 1, a name no client has interned comes back as XCB_ATOM_NONE,
    // which the check below treats as no compositor.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Window);
    if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Source mode replaces pixels instead of blending, so the corners outside the rounded
        // shape end up fully transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        tint.setAlphaF(kTintOpacity);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, tint);
        return;
    }
    painter.fillRect(rect(), tint);
}
