#pragma once
// One row of the toolbar's history menus: a folder of the current account's history.

#include <QIcon>
#include <QString>

struct StackForNavigationMenu {
    QString identifier;
    QString name;
    QIcon image;  // null when there is none

    // The name as a menu item's text: an "&" in a Drive name shows as it is and never makes
    // a mnemonic.
    QString menuTitle() const { return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")); }
};
