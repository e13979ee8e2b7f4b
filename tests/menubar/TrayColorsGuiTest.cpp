// The status item's picture takes the colour the tray asks of its icons (an XEmbed tray's
// _NET_SYSTEM_TRAY_COLORS), follows it as the tray changes it, comes or goes, and otherwise
// follows the desktop's palette. On a display of its own: the test is the tray there.

#include "menubar/MenuBarButtonView.h"
#include "menubar/ProgressViewModel.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using dt::test::waitUntil;

namespace {

// Answers Qt's own xcb connection when the application runs on X11, and null on any other
// platform; the test asserts on it before any helper below uses it.
xcb_connection_t* x11()
{
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(const char* name)
{
    // Interns with only_if_exists set to 0, so a name not yet known to the server is created
    // rather than answered as none; the call blocks for the server's reply.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(qstrlen(name)), name), nullptr);
    // A failed request leaves reply null, so the atom falls back to XCB_ATOM_NONE.
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// A tray manager as the desktop's panel runs one: the selection, its colours, the announcement.
class Tray {
public:
    Tray()
    {
        // The window is 1×1, input-only and never mapped: it only carries the colour property and
        // owns the tray selection.
        root = xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
        window = xcb_generate_id(x11());
        xcb_create_window(x11(), XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~Tray()
    {
        // Destroying the owner window releases the tray selection, which is how the view learns
        // the tray has gone; the flush sends it before the test starts waiting.
        xcb_destroy_window(x11(), window);
        xcb_flush(x11());
    }

    void setForeground(const QColor& colour)
    {
        // Scales each 8-bit channel to the property's 16-bit range by multiplying by 257, so 0xe0
        // becomes 0xe0e0 and 255 becomes 65535.
        const quint32 channels[] = {quint32(colour.red() * 257), quint32(colour.green() * 257),
                                    quint32(colour.blue() * 257)};
        quint32 values[12];
        // Twelve cardinals are four RGB triples; every one repeats the same colour, so whichever
        // triple the view reads gives it.
        for (int i = 0; i < 12; ++i)
            values[i] = channels[i % 3];
        xcb_change_property(x11(), XCB_PROP_MODE_REPLACE, window, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL,
                            32, 12, values);
        xcb_flush(x11());
    }

    void announce()
    {
        // S0 is the selection of screen 0's tray, the screen whose root the constructor used.
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(x11(), window, selection, XCB_CURRENT_TIME);
        // A MANAGER client message to the root window: data32[1] names the selection and data32[2]
        // its new owner; the structure-notify mask reaches clients that listen on the root.
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = window;
        xcb_send_event(x11(), 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(x11());
    }

    xcb_window_t root = 0;
    xcb_window_t window = 0;
};

// Pixels of the 22-pixel picture in `colour`, as drawn.
int pixelsIn(const menubar::MenuBarButtonView& view, const QColor& colour)
{
    // Converted to ARGB32 so pixelColor compares plain values; only fully opaque pixels count, so
    // blended edge pixels never match.
    const QImage image = view.image(22).convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.alpha() == 255 && pixel.rgb() == colour.rgb();
        }
    }
    return count;
}

TEST(TrayColorsTest, ThePictureFollowsTheTrayAndThenThePalette)
{
    ASSERT_TRUE(x11()) << "needs the X display of the test session";
    const QPalette original = QGuiApplication::palette();
    menubar::ProgressViewModel progress;

    // Held by a unique_ptr so reset() can end the tray in the middle of the test.
    auto tray = std::make_unique<Tray>();
    tray->setForeground(QColor(0xe0, 0x20, 0x20));
    tray->announce();
    // The view is built after the tray announced itself, so its first colour must come from what
    // it reads as it is constructed.
    menubar::MenuBarButtonView view(&progress, nullptr);
    EXPECT_EQ(view.iconColor(), QColor(0xe0, 0x20, 0x20)) << "a tray that runs already";
    // More than 20 matching pixels shows the picture is drawn in that colour, not only reported.
    EXPECT_GT(pixelsIn(view, QColor(0xe0, 0x20, 0x20)), 20);

    tray->setForeground(QColor(0xf0, 0xf0, 0xf0));
    EXPECT_TRUE(waitUntil([&] { return view.iconColor() == QColor(0xf0, 0xf0, 0xf0); })) << "a panel turned dark";
    EXPECT_GT(pixelsIn(view, QColor(0xf0, 0xf0, 0xf0)), 20);

    tray.reset();
    // Read after the tray is gone, when the palette decides again.
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    EXPECT_TRUE(waitUntil([&] { return view.iconColor() == text; })) << "the tray gone, the palette's text";

    tray = std::make_unique<Tray>();
    tray->setForeground(QColor(0x20, 0xa0, 0x20));
    tray->announce();
    EXPECT_TRUE(waitUntil([&] { return view.iconColor() == QColor(0x20, 0xa0, 0x20); })) << "a tray started later";
    tray.reset();
    ASSERT_TRUE(waitUntil([&] { return view.iconColor() == text; }));

    // Without a tray's colours the desktop's theme decides.
    QPalette dark = original;
    dark.setColor(QPalette::WindowText, QColor(0x30, 0x60, 0xd0));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(waitUntil([&] { return view.iconColor() == QColor(0x30, 0x60, 0xd0); }));
    EXPECT_GT(pixelsIn(view, QColor(0x30, 0x60, 0xd0)), 20);
    // Puts back the application palette the test started with.
    QGuiApplication::setPalette(original);
}

}  // namespace
