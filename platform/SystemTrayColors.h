#pragma once
// The foreground colour the desktop's system tray asks of its icons: the "normal" colour of
// the tray manager's _NET_SYSTEM_TRAY_COLORS, followed as the tray changes it or another tray
// takes over. On an X connection of its own, so Qt's own event masks stay as they are.
// Main thread only.

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

class SystemTrayColors : public QObject {
    Q_OBJECT

public:
    // `displayName` as in DISPLAY; empty for the default.
    explicit SystemTrayColors(const QByteArray& displayName, QObject* parent = nullptr);
    ~SystemTrayColors() override;

    // 0xRRGGBB; absent without a display, without a tray, or when the tray names no colours.
    std::optional<quint32> foreground() const { return m_foreground; }

signals:
    void changed();

private:
    void findTray();
    void readColours();
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_root = 0;
    quint32 m_tray = 0;
    quint32 m_selection = 0;
    quint32 m_colours = 0;
    quint32 m_manager = 0;
    std::optional<quint32> m_foreground;
};

}  // namespace platform
