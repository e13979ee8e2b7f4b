#pragma once
// What the shared models (accounts, coordinators, URL handling) ask of the main window: its
// page, toolbar and search field. The main application's GeneralModel installs its steps when
// it is made; a companion program installs none, and the shared models then leave the
// window's part out. Main thread only.

#include "datalayer/KQProviderItem.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class CoordinatorModel;
class UserModel;

class MainWindowSteps {
public:
    // The toolbar's history buttons.
    struct NavigationButtons {
        bool isBackButtonDisabled = true;
        bool isForwardButtonDisabled = true;
    };

    virtual ~MainWindowSteps() = default;

    // The installed steps, or null (a companion program, or before the main model exists).
    static MainWindowSteps* installed();
    // Installed once by the main model, which lives until the process ends.
    static void install(MainWindowSteps* steps);

    virtual UserModel* userModel() const = 0;
    // The selected account's coordinator, if any.
    virtual std::shared_ptr<CoordinatorModel> currentCoordinator() const = 0;
    virtual void endSearch() = 0;
    virtual QString searchTerm() const = 0;

    // Toolbar: items shown with an account, controls disabled while a listing runs, and the
    // history buttons (nullopt keeps them and only announces).
    virtual void setToolbarItemsShown(bool shown) = 0;
    virtual void setToolbarBusy(bool busy) = 0;
    virtual void setNavigationButtons(std::optional<NavigationButtons> buttons) = 0;

    // Page: the listing's rows, the loading page, soft reloads and the status line.
    virtual void showRows(QList<KQProviderItem> rows) = 0;
    virtual void setLoading(bool loading) = 0;
    // The loading page goes `delayMs` after the rows were shown.
    virtual void endLoadingAfter(int delayMs) = 0;
    virtual void setSoftReload(bool softReload) = 0;
    // Whether the rows on show are those of the current folder's last listing.
    virtual bool isSoftReload() const = 0;
    // A listing failed with nothing of the folder to show: the page says why in the folder's
    // place, and whether it lists by itself once Drive answers, until the next listing is
    // shown (clearListingError).
    virtual void showListingError(const QString& message, bool willLoad) = 0;
    virtual void clearListingError() = 0;
    virtual void refreshStatusLine() = 0;
};
