#pragma once
// The general pasteboard: the system clipboard, addressed by data type. It lives beside the
// main application's models rather than in platform/ because it needs Qt Gui. Main thread
// only, with a QGuiApplication.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

class Pasteboard {
public:
    // Replaces the clipboard's contents with `data` of `type`.
    static void setData(const QByteArray& data, const QString& type);
    static std::optional<QByteArray> data(const QString& type);
    static bool contains(const QString& type);
    // Empties the clipboard only while it holds `type`, so whatever the user copied
    // elsewhere is left alone.
    static void clearDataIfPresent(const QString& type);
};

}  // namespace platform
