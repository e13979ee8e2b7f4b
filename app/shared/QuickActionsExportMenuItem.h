#pragma once
// One export format offered for a selection: what a menu or button shows and what choosing it
// does. Every entry built gets a new identifier, and equality and hashing use it alone, so
// lists built for two selections never share an entry even when they offer the same formats.

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>

struct QuickActionsExportMenuItem {
    QString id;
    QString title;
    QString mimeType;
    // Called with `mimeType` when the entry is chosen.
    std::function<void(const QString& mimeType)> action;

    // A new identifier, the format's title and MIME type.
    static QuickActionsExportMenuItem make(const QString& title, const QString& mimeType,
                                           std::function<void(const QString&)> action);

    bool operator==(const QuickActionsExportMenuItem& other) const { return id == other.id; }
};

inline std::size_t qHash(const QuickActionsExportMenuItem& item, std::size_t seed = 0) noexcept
{
    return qHash(item.id, seed);
}
