#pragma once
// Opens a web address in the browser chosen in the settings, or with the desktop's default
// handler when none is chosen or the chosen one is not installed. Returns at once; the
// opening happens on the main thread.

#include <QUrl>

void openInPreferredBrowser(const QUrl& url);
