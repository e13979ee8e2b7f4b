#pragma once
// One quick-search result as the host hands it to the panel. Identity is the `id` alone:
// two items with the same id are equal and hash alike, whatever their other fields.

#include <QHashFunctions>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>

struct QuickSearchItem {
    QString id;
    QString title;
    // A null icon means none: the row shows the placeholder symbol.
    QIcon image;
    // The host's own value; the panel never looks inside.
    QVariant representedObject;

    friend bool operator==(const QuickSearchItem& a, const QuickSearchItem& b) { return a.id == b.id; }
};

inline size_t qHash(const QuickSearchItem& item, size_t seed = 0) { return qHash(item.id, seed); }

template <>
struct std::hash<QuickSearchItem> {
    size_t operator()(const QuickSearchItem& item) const noexcept { return qHash(item.id); }
};

Q_DECLARE_METATYPE(QuickSearchItem)
