/*
 * Builds the welcome sheet's two entry lists from fixed texts. Each entry gets a new random UUID,
 * written without braces, every time a list is built. The welcome list holds four entries and the
 * what's-new list three of them, made by the same helpers. Because the id is part of the defaulted
 * ==, entries from separate calls differ by id even when their texts match.
 */
#include "app/chrome/OnBoarding_WhatsNewItem.h"

#include <QUuid>

namespace {

OnBoarding_WhatsNewItem item(const char* imagename, const char* title, const char* description)
{
    // The arguments are plain ASCII literals, so a Latin-1 conversion keeps them as written.
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), QString::fromLatin1(imagename),
            QString::fromLatin1(title), QString::fromLatin1(description)};
}

OnBoarding_WhatsNewItem welcome()
{
    return item("theatermasks", "Welcome",
                "Thanks for your download. Drive Tovra lets you easily manage your Google Drive files. Add, Move, "
                "Rename, Delete, Duplicate, Convert, Download, Upload...");
}

OnBoarding_WhatsNewItem menubar()
{
    return item("menubar.arrow.up.rectangle", "Quick Menubar Access",
                "Activate Menubar Tovra, from the settings, for a quick access to your recent, starred, shared files "
                "and more.");
}

OnBoarding_WhatsNewItem widgets()
{
    return item("rectangle.3.group", "Widgets", "Quick access to your recent files from the Widgets.");
}

}  // namespace

QList<OnBoarding_WhatsNewItem> OnBoarding_WhatsNewItem::welcomItems()
{
    // Quick search is built inline because only this list uses it; the order here is the order the
    // sheet shows.
    return {welcome(), menubar(),
            item("magnifyingglass", "Quick Search",
                 "Use the Global Keyboard Shortcuts to quickly search and open your documents."),
            widgets()};
}

QList<OnBoarding_WhatsNewItem> OnBoarding_WhatsNewItem::whatsnewItems()
{
    return {welcome(), menubar(), widgets()};
}
