#pragma once
// One entry of the welcome sheet: a symbol, a heading and a text, with an identifier made
// when the list is built. The two lists the sheet offers and the defaults keys that decide
// whether and how it shows are here too.

#include <QList>
#include <QString>

struct OnBoarding_WhatsNewItem {
    QString id;
    QString imagename;
    QString title;
    QString description;

    bool operator==(const OnBoarding_WhatsNewItem& other) const = default;

    // Welcome, menu bar, quick search, widgets; fresh identifiers each call.
    static QList<OnBoarding_WhatsNewItem> welcomItems();
    // The welcome list without quick search.
    static QList<OnBoarding_WhatsNewItem> whatsnewItems();
};

namespace OnBoardingKeys {
// The first-start marker: present once the sheet was decided on.
inline constexpr const char* kLastSavedVersion = "lastsavedversion";
// Read only: the integer 1 asks for the what's-new list.
inline constexpr const char* kPresentationStyle = "welcomeWhatsNewPresentationStyle";
}  // namespace OnBoardingKeys
