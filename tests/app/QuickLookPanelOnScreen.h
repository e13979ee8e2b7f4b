#pragma once
// For GUI tests that start the real preview helper: its panel found on the display by the
// helper's process, and whether the fake Drive's preview page is drawn in it.

#include "app/core/KQQuickLookService.h"

#include "TestSupport.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <cstdlib>
#include <optional>

namespace dt::test::app {

// The helper's one visible window.
inline std::optional<QString> helperWindow()
{
    const qint64 pid = KQQuickLookService::helperProcessId();
    if (pid == 0)
        return std::nullopt;
    QProcess find;
    find.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    find.waitForFinished(5000);
    const QStringList windows = QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (windows.size() != 1)
        return std::nullopt;
    return windows.first();
}

// The helper's one visible window and its geometry on the screen.
inline std::optional<QRect> helperPanel()
{
    const std::optional<QString> window = helperWindow();
    if (!window)
        return std::nullopt;
    const QRect panel = dt::test::windowGeometry(window->toULongLong());
    if (panel.width() < 100)
        return std::nullopt;
    return panel;
}

// The blue title bar of the fake's preview sheet shows in the helper's window: the page was
// loaded and drawn, not only asked for. Read off that window, not the screen, where the
// program's window may show through once the helper has gone.
inline bool previewSheetDrawn()
{
    const std::optional<QString> window = helperWindow();
    if (!window)
        return false;
    const QImage area = QGuiApplication::primaryScreen()->grabWindow(WId(window->toULongLong())).toImage();
    for (int y = 0; y < area.height(); y += 2) {
        for (int x = 0; x < area.width(); x += 2) {
            const QColor c = area.pixelColor(x, y);
            if (std::abs(c.red() - 0x1a) < 8 && std::abs(c.green() - 0x73) < 8 && std::abs(c.blue() - 0xe8) < 8)
                return true;
        }
    }
    return false;
}

}  // namespace dt::test::app
