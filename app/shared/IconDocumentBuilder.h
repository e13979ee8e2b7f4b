#pragma once
// Icons by content type: a drawn page for each of the five kinds of Google-native document
// (a sheet with a folded corner, the kind's glyph and its name in capitals), the system's
// icon for every other type. One per process, made on first use on the main thread and kept
// until the process ends. With a QGuiApplication it draws one kind per main-thread turn;
// until a kind is drawn, lookups answer the system's icon for its type. Main thread only.

#include "platform/ContentType.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class IconDocumentBuilder : public QObject {
    Q_OBJECT

public:
    // The pages' size: the 512-pixel canvas and 16 pixels of padding on every side.
    static constexpr int canvasSize = 512;
    static constexpr int padding = 16;
    static constexpr int imageSize = canvasSize + 2 * padding;

    static IconDocumentBuilder& shared();

    // The kinds, in the order they are drawn.
    static const QStringList& kinds();

    // The last resort for a type the icon theme does not know: a file or folder icon of the
    // widget style, which only a program's views can reach. Set before the first lookup.
    static void setFileIconProvider(std::function<QIcon(bool isFolder)> provider);

    // The drawn page of the type's kind once drawn, else the system's icon; never null
    // with a QGuiApplication.
    QIcon icon(const platform::ContentType& type);

    // The drawn page of `kind`; null until drawn.
    QImage image(const QString& kind) const { return m_images.value(kind); }
    bool isRendered(const QString& kind) const { return m_icons.contains(kind); }

    // Draws the page of `kind` (glyph and text), as the lookups show it.
    static QImage render(const QString& kind);

signals:
    void kindRendered(const QString& kind);

private:
    IconDocumentBuilder();
    void renderIcons(qsizetype next);
    QIcon systemIcon(const platform::ContentType& type);

    QHash<QString, QIcon> m_icons;    // by kind, once drawn
    QHash<QString, QImage> m_images;  // the same pages as images
    QHash<QString, QIcon> m_systemIcons;  // by type identifier
};
