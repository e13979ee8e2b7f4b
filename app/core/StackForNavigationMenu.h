#pragma once
// One row of the toolbar's history menus: a folder of the current account's history.

#include <QIcon>
#include <QString>

struct StackForNavigationMenu {
    QString identifier;
    QString name;
    QIcon image;  // null when there is none
};
