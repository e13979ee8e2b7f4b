/*
 * Stores a button's fold state and announces it only when it changes.
 */
#include "app/chrome/ButtonVisibiliy.h"

void ButtonVisibiliy::setIsVisible(bool value)
{
    if (m_isVisible == value) return;
    m_isVisible = value;
    notifyChangedLater();
}
