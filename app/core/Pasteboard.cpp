/*
 * Wraps the system clipboard one MIME type at a time. Writing replaces everything with a fresh
 * QMimeData; reading and testing first check that the type is present.
 */
#include "app/core/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void Pasteboard::setData(const QByteArray& data, const QString& type)
{
    auto* mime = new QMimeData;
    mime->setData(type, data);
    QGuiApplication::clipboard()->setMimeData(mime);  // the clipboard takes ownership
}

std::optional<QByteArray> Pasteboard::data(const QString& type)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // A missing type gives absent rather than an empty array, so callers can tell no data from
    // empty data.
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return mime->data(type);
}

bool Pasteboard::contains(const QString& type)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(type);
}

void Pasteboard::clearDataIfPresent(const QString& type)
{
    // clear() drops every format on the clipboard, not only `type`.
    if (contains(type))
        QGuiApplication::clipboard()->clear();
}

}  // namespace platform
