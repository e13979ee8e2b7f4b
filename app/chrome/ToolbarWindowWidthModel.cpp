#include "app/chrome/ToolbarWindowWidthModel.h"

#include <QGuiApplication>
#include <QWindow>

#include <cmath>

namespace {

double focusWindowWidth()
{
    // Plain Core programs (the tests among them) have no windows at all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QWindow* window = QGuiApplication::focusWindow();
    return window ? window->width() : 0;
}

// Room the open compact search field takes from the other buttons.
constexpr double openSearchFieldWidth = 230;
// How much further every fold point lies when the container spans the whole window
// (sidebar collapsed).
constexpr double collapsedSidebarShift = 170;

}  // namespace

ToolbarWindowWidthModel::ToolbarWindowWidthModel(QObject* parent)
    : platform::ObservableModel(parent),
      viewOptionButton(new ButtonVisibiliy(this)),
      sortOptionButton(new ButtonVisibiliy(this)),
      moreOptionButton(new ButtonVisibiliy(this)),
      infoOptionButton(new ButtonVisibiliy(this)),
      sidebarOptionButton(new ButtonVisibiliy(this)),
      signoutOptionButton(new ButtonVisibiliy(this)),
      navigationOptionButton(new ButtonVisibiliy(this)),
      searchOptionButton(new ButtonVisibiliy(this)),
      chevronButton(new ButtonVisibiliy(this)),
      keyWindowWidth(focusWindowWidth)
{
}

void ToolbarWindowWidthModel::setIsSearchFieldOpen(bool value)
{
    if (isSearchFieldOpen == value) return;
    isSearchFieldOpen = value;
    updateButtonVisibility();
    notifyChangedLater();
}

void ToolbarWindowWidthModel::setViewStyleOptionButtonIsLarge(bool value)
{
    if (m_viewStyleOptionButtonIsLarge == value) return;
    m_viewStyleOptionButtonIsLarge = value;
    notifyChangedLater();
}

void ToolbarWindowWidthModel::setSearchFieldIsLarge(bool value)
{
    if (m_searchFieldIsLarge == value) return;
    m_searchFieldIsLarge = value;
    notifyChangedLater();
}

void ToolbarWindowWidthModel::updateButtonVisibility()
{
    const double width = currentWindowWidth;
    const double search = isSearchFieldOpen ? openSearchFieldWidth : 0;
    // The key window is read again for every step: it may change while the steps run.
    auto shift = [&] {
        const double keyWidth = keyWindowWidth ? keyWindowWidth() : 0;
        return std::abs(keyWidth - width) < 10 ? collapsedSidebarShift : 0;
    };
    // A button folds when its point reaches the width; the size flags need the width past it.
    auto folds = [&](double point) { return search + point + shift() >= width; };

    setSearchFieldIsLarge(1000 + shift() < width);
    setViewStyleOptionButtonIsLarge(search + 800 + shift() < width);
    viewOptionButton->setIsVisible(folds(750));
    chevronButton->setIsVisible(viewOptionButton->isVisible());
    sortOptionButton->setIsVisible(folds(700));
    moreOptionButton->setIsVisible(folds(650));
    infoOptionButton->setIsVisible(folds(600));
    sidebarOptionButton->setIsVisible(folds(550));
    signoutOptionButton->setIsVisible(folds(500));
    navigationOptionButton->setIsVisible(folds(450));
    searchOptionButton->setIsVisible(folds(400));
}
