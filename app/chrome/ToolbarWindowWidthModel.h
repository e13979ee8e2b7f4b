#pragma once
// Decides, from the width of the page container, which toolbar buttons fold into the
// overflow menu and whether the view switch and the search field take their large forms.
// Owned by PageContainerModel, which writes the width and asks for a recompute on every
// layout. Main thread only.

#include "app/chrome/ButtonVisibiliy.h"
#include "platform/ObservableModel.h"

#include <functional>

class ToolbarWindowWidthModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit ToolbarWindowWidthModel(QObject* parent = nullptr);

    // Made with the model and never replaced; children of the model.
    ButtonVisibiliy* const viewOptionButton;
    ButtonVisibiliy* const sortOptionButton;
    ButtonVisibiliy* const moreOptionButton;
    ButtonVisibiliy* const infoOptionButton;
    ButtonVisibiliy* const sidebarOptionButton;
    ButtonVisibiliy* const signoutOptionButton;
    ButtonVisibiliy* const navigationOptionButton;
    ButtonVisibiliy* const searchOptionButton;
    ButtonVisibiliy* const chevronButton;

    // Width of the page container in points; a plain store, its writer recomputes.
    double currentWindowWidth = 0;
    // The compact search field has been opened. Read here; write through
    // setIsSearchFieldOpen() so the toolbar refolds.
    bool isSearchFieldOpen = false;
    // On a change only: recomputes the folds at once, then announces one turn later.
    void setIsSearchFieldOpen(bool value);

    bool viewStyleOptionButtonIsLarge() const { return m_viewStyleOptionButtonIsLarge; }
    void setViewStyleOptionButtonIsLarge(bool value);
    bool searchFieldIsLarge() const { return m_searchFieldIsLarge; }
    void setSearchFieldIsLarge(bool value);

    // Width of the application's key window, 0 without one. Replaceable so the folding can
    // be exercised without real windows.
    std::function<double()> keyWindowWidth;

    // Recomputes the two size flags and the nine folds from currentWindowWidth, the key
    // window's width and isSearchFieldOpen; each setter announces only a real change.
    void updateButtonVisibility();

private:
    bool m_viewStyleOptionButtonIsLarge = true;
    bool m_searchFieldIsLarge = true;
};
