#pragma once
// The pictures shown beside rows: the Trash entry's bin, empty or full, drawn for a light
// and a dark appearance, and the Shared With Me and search entries' folders. Drawn by us
// and carried in every program that shows rows. Each read loads the picture anew; a
// picture that cannot be loaded gives an empty image, never a missing one.

#include <QImage>

class KQProviderItemImages {
public:
    KQProviderItemImages() = delete;

    // The Trash entry shows the light pair in either appearance; the dark pair is there for
    // views that draw on a dark background of their own.
    static QImage trashLightEmpty();
    static QImage trashLightFull();
    static QImage trashDarkEmpty();
    static QImage trashDarkFull();
    static QImage sharedIcon();
    static QImage searchIcon();

    // Whether the application draws in a dark appearance: its palette puts light text on a
    // dark window. Qt 6.4 has no colour-scheme hint, and the palette also follows a style or
    // theme chosen for the application alone. False without a QGuiApplication.
    static bool isDarkAppearance();
};
