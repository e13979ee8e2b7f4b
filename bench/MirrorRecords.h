#pragma once
// Records shaped like listed Drive files as the item dictionary builds them (33-character
// identifiers, Drive's link forms, a capabilities map with its own copies of the names, a mix
// of kinds), spread over folders, and the heap measure the mirror benchmarks report.

#include "datalayer/GData.h"
#include "datalayer/GDatabase.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; its header is not always installed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace bench {

inline QString mirrorFolderIdentifier(int folder)
{
    return QStringLiteral("0FoLdErIdEnTiFiErAbCdEfGhI%1").arg(folder, 6, 10, QLatin1Char('0'));
}

inline std::vector<GData> mirrorRecords(int count, int folders)
{
    static const QString kinds[] = {
        QStringLiteral("application/pdf"), QStringLiteral("application/vnd.google-apps.document"),
        QStringLiteral("application/vnd.google-apps.spreadsheet"), QStringLiteral("image/jpeg"),
        QStringLiteral("application/vnd.google-apps.folder")};
    static const QString extensions[] = {QStringLiteral("pdf"), QString(), QString(), QStringLiteral("jpg"),
                                         QString()};
    const QString owner = QStringLiteral("someone@example.com");
    const QDateTime when = QDateTime::currentDateTimeUtc();
    std::vector<GData> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int kind = i % 5;
        GData data;
        data.identifier = QStringLiteral("1AbCdEfGhIjKlMnOpQrStUvWxYz%1").arg(i, 6, 10, QLatin1Char('0'));
        data.filename = QStringLiteral("Quarterly report %1").arg(i);
        if (!extensions[kind].isEmpty())
            data.filename += "." + extensions[kind];
        data.owner = owner;
        data.mimeType = kinds[kind];
        data.fileExtension = extensions[kind];
        data.parentFolderID = mirrorFolderIdentifier(i % folders);
        data.webViewLink = QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(data.identifier);
        data.thumbnailLink = QStringLiteral("https://lh3.googleusercontent.com/drive-storage/AJQWtBN%1"
                                            "x7Hq0bK3vXo9yRt2LmPz8cWd4JfGs6UaEiN1kYhBvQ5rTnM0pZlC3wXe7sDg9fHj2"
                                            "KqL4mNb6vCx8zAs0dFg=s220")
                                 .arg(i, 8, 10, QLatin1Char('0'));
        for (const char* name : {"canAddChildren", "canCopy", "canDelete", "canDeleteChildren", "canDownload",
                                 "canEdit", "canListChildren", "canRemoveChildren", "canRename", "canShare",
                                 "canTrash"})
            data.capabilities.insert(QString::fromLatin1(name), i % 7 != 0);
        data.createdTime = when;
        data.modifiedTime = when;
        data.lastOpened = when;
        data.size = kind == 4 ? 0 : 1024 * i;
        data.isStarred = i % 11 == 0;
        data.isShared = i % 13 == 0;
        data.version = i;
        records.push_back(std::move(data));
    }
    return records;
}

// Heap in use; large blocks (the hash's buckets, row vectors) are mapped apart from the arenas.
inline std::size_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Everything an item held only by the mirror costs, text included.
inline double mirrorBytesPerItem(int count, int folders)
{
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
    const std::size_t before = allocatedBytes();
    GDatabase database;
    {
        const std::vector<GData> records = mirrorRecords(count, folders);
        for (const GData& data : records)
            database.setData(data.identifier, data);
        // Writes are queued; a read applies them, so what is measured is the mirror itself.
        if (!database.data(records.front().identifier))
            return -1;
    }
    return double(allocatedBytes() - before) / count;
}

}  // namespace bench
