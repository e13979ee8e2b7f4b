#pragma once
// The titles of the five display orders, in the order of the page model's sorting types:
// position n is sorting type n. Shown as they are, in the View menu and the toolbar's sort
// button.

#include <QStringList>

const QStringList& sortOrderTitles();
