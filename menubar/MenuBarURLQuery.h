#pragma once
// The menu-bar side of the suite's URL handling: the query of an incoming URL of this
// program's own scheme, answered only while the running program is the menu-bar program.

#include <QString>
#include <QUrl>
#include <optional>

namespace menubar {

// The percent-decoded query; absent for another program, another scheme or no query.
std::optional<QString> menuBarURLQuery(const QUrl& url);

}  // namespace menubar
