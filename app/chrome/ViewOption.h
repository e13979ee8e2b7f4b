#pragma once
// One choice of the toolbar's view-type control (icons or list). Value type; the id is a
// fresh UUID string per option, the identity lists use.

#include <QHashFunctions>
#include <QString>

struct ViewOption {
    QString id;
    QString imageName;  // icon theme / symbol name of the option
    QString label;      // the option's title in menus

    bool operator==(const ViewOption&) const = default;
};

inline size_t qHash(const ViewOption& option, size_t seed = 0)
{
    return qHashMulti(seed, option.id, option.imageName, option.label);
}
