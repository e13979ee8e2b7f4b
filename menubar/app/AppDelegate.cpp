#include "menubar/app/AppDelegate.h"

#include "app/shared/UserModel.h"
#include "datalayer/KQProviderItem.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "menubar/ContentViewModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/MenuBarButtonView.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/MenuBarURLQuery.h"
#include "menubar/ProgressViewModel.h"
#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"
#include "menubar/quicksearch/QuickSearchItem.h"
#include "menubar/ui/MenuBarPopover.h"
#include "platform/BundleInfo.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsNotifications.h"
#include "settings/SettingsPanelOpenAtLogin.h"
#include "settings/ShortcutRecorderModelNotifier.h"

#include <QSystemTrayIcon>
#include <cstdio>

namespace menubar {

namespace {

const QString kQuickSearch = QString::fromLatin1(MenuBarStrings::kQuickSearchShortcut);
const QString kReloadUser = QString::fromLatin1(MenuBarStrings::kReloadUserQuery);

}  // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_popover(new MenuBarPopover(&ContentViewModel::shared(), this)), m_model(&ContentViewModel::shared())
{
}

AppDelegate::~AppDelegate()
{
    disconnect(m_quicksearchConnection);
    delete m_statusBarItem;
}

QSystemTrayIcon* AppDelegate::statusBarItem()
{
    if (!m_statusBarItem)
        m_statusBarItem = new QSystemTrayIcon(this);
    return m_statusBarItem;
}

void AppDelegate::applicationDidFinishLaunching()
{
    setUpQuickSearch();
    setUpStatusBarButton();
    m_popover->statusBarItem = statusBarItem();
}

void AppDelegate::setUpQuickSearch()
{
    ContentViewModel* model = m_model;
    DTQuickSearchWindowManager& manager = DTQuickSearchWindowManager::shared();
    manager.setSearchFunction([model](std::optional<QString> term, DTQuickSearchContentViewModel::SearchCompletion completion) {
        model->quickSearch(term, std::move(completion));
    });
    manager.setValidateAction([model](std::optional<QString> identifier, const QVariant& item) {
        if (!identifier)
            return;
        // A shortcut opens what it points to, as a double click on it in the main window does.
        // The panel hands back its whole result; the row is the one this program put in it.
        if (item.metaType() == QMetaType::fromType<QuickSearchItem>()) {
            const QVariant& represented = static_cast<const QuickSearchItem*>(item.constData())->representedObject;
            if (represented.metaType() == QMetaType::fromType<KQProviderItem>()) {
                const auto& row = *static_cast<const KQProviderItem*>(represented.constData());
                if (row.itemIdentifier == *identifier && row.isAlias()) {
                    model->openItem(row.simLinkTargetID());
                    return;
                }
            }
        }
        model->openItem(*identifier);
    });
    manager.setTermination([] {});
    ShortcutRecorderModelNotifier::shared().setUserDefaults(
        &platform::UserDefaults::suite(QString::fromLatin1(platform::kAppGroupName)));
    registerQuickSearchHotKey();
    observeShortcutDidChange();
    observeQuickSearchHotKey();
}

void AppDelegate::observeShortcutDidChange()
{
    // Any program of the user may post on the session bus: only DriveTovra's settings pane,
    // whoever owns its name at the time, may make us grab another key.
    QPointer<AppDelegate> weakSelf(this);
    platform::DistributedNotificationCenter::addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutDidChange),
        QString::fromLatin1(platform::programs::kMainApplication), this, [weakSelf] {
            if (weakSelf)
                weakSelf->registerQuickSearchHotKey();
        });
    // The settings pane asks when it opens; the answer grabs nothing anew.
    platform::DistributedNotificationCenter::addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutStatusRequest),
        QString::fromLatin1(platform::programs::kMainApplication), this, [weakSelf] {
            if (weakSelf)
                weakSelf->reportQuickSearchHotKey();
        });
}

void AppDelegate::registerQuickSearchHotKey()
{
    // Nothing stored (the shortcut was cleared) unregisters and so lets the key go.
    ShortcutRecorderModelNotifier::unregisterHotKey(kQuickSearch);
    // The settings pane greys the shortcut out while this program does not start at login,
    // and a key shown greyed must do nothing: the key is let go then too.
    m_quickSearchRegistration = platform::LoginItems::isEnabled(SettingsPanelOpenAtLogin::identifier())
                                    ? ShortcutRecorderModelNotifier::registerHotKey(kQuickSearch)
                                    : ShortcutRecorderModelNotifier::Registration::nothingStored;
    reportQuickSearchHotKey();
}

void AppDelegate::reportQuickSearchHotKey() const
{
    using Registration = ShortcutRecorderModelNotifier::Registration;
    const char* answer = SettingsNotifications::kShortcutRegistered;
    switch (m_quickSearchRegistration) {
    case Registration::nothingStored:
    case Registration::registered:
        break;
    case Registration::taken:
        answer = SettingsNotifications::kShortcutTaken;
        break;
    case Registration::unavailable:
        answer = SettingsNotifications::kShortcutNeedsX11;
        break;
    }
    platform::DistributedNotificationCenter::post(QString::fromLatin1(answer));
}

void AppDelegate::observeQuickSearchHotKey()
{
    disconnect(m_quicksearchConnection);
    m_quicksearchConnection = connect(&ShortcutRecorderModelNotifier::shared(),
                                      &ShortcutRecorderModelNotifier::shortcutRecorderDidNotify, this,
                                      [] { DTQuickSearchWindowManager::shared().show(); });
}

void AppDelegate::setUpStatusBarButton()
{
    GeneralModel* general = m_model->model();
    ProgressViewModel* progress = general ? general->progressViewModel() : new ProgressViewModel(this);
    m_buttonView = new MenuBarButtonView(progress, m_model->errorPageModel(), this);
    QSystemTrayIcon* item = statusBarItem();
    item->setIcon(m_buttonView->icon());
    item->setToolTip(QString::fromLatin1(MenuBarStrings::kStatusItemToolTip));
    connect(m_buttonView, &MenuBarButtonView::iconChanged, item, &QSystemTrayIcon::setIcon);
    QPointer<MenuBarPopover> popover(m_popover);
    connect(item, &QSystemTrayIcon::activated, this, [popover](QSystemTrayIcon::ActivationReason reason) {
        // Every click toggles: Qt reports the second of two quick clicks as a double click
        // only, without its press.
        if (popover && (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
            popover->togglePopover();
    });
    // Qt docks the icon by itself once a tray turns up; until then the hot key and the
    // reloads work without it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fputs("menubartovra: no system tray yet; the icon appears when one starts\n", stderr);
    item->show();
}

void AppDelegate::handleOpenURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    const std::optional<QString> query = menuBarURLQuery(urls.first());
    if (!query || *query != kReloadUser)
        return;
    platform::MainQueue::asyncAfter(reloadUsersDelayMs, this, [this] { reloadUsers(); });
}

void AppDelegate::reloadUsers()
{
    KQCoordinatorDriveInterface::shared().reloadListOfUsers();
    if (GeneralModel* general = m_model->model())
        general->userModel()->loadUsers();
    m_model->observeUserModel();
    m_model->syncUsers();
    emit usersReloaded();
}

}  // namespace menubar
