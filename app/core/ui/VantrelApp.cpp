#include "app/core/ui/VantrelApp.h"

#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/WindowTitleModel.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/ToolbarModifier.h"
#include "app/core/AppDelegate.h"
#include "app/core/ui/AccessibleWindows.h"
#include "app/core/GeneralModel.h"
#include "app/core/ui/CustomAppCommands.h"
#include "app/core/ui/DownloadProgessViewContainer.h"
#include "app/core/ui/QuitPendingChangesDialog.h"
#include "app/core/ui/WindowPrompts.h"
#include "app/core/ui/WindowUndoActions.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/OpenURLModel.h"
#include "app/shared/UserModel.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/BundleInfo.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/Workspace.h"
#include "settings/ui/SettingsPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

VantrelApp* runningInstance = nullptr;

// The item operations' questions, asked over the window while the application runs.
WindowPrompts windowPrompts;

// A program run from its build tree announces itself to the desktop; an installed one has
// the entry its installation wrote, naming the installed program.
bool runsFromBuildTree()
{
    return platform::BundleInfo::runsFrom(QStringLiteral(DT_BUILD_TREE));
}

QString mainScheme()
{
    return QString::fromLatin1(platform::urlschemes::kMainApplication);
}

}  // namespace

VantrelApp::VantrelApp(QObject* parent) : QObject(parent), m_appDelegate(new AppDelegate(this))
{
    runningInstance = this;
    AccessibleWindows::install();
    OperationPrompts::install(&windowPrompts);
    m_quitAction = new QAction(tr("Quit %1").arg(QString::fromLatin1(AppStrings::kDefaultTitle)), this);
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    m_quitAction->setMenuRole(QAction::QuitRole);
    connect(m_quitAction, &QAction::triggered, this, &VantrelApp::requestQuit);
    // Changes that have not reached Drive are not dropped at quit without asking.
    m_appDelegate->setAsksBeforeQuitting(true);
    connect(m_appDelegate, &AppDelegate::quitQuestionNeeded, this, [this](int pendingChanges, int pendingUploads) {
        auto* dialog = new QuitPendingChangesDialog(m_appDelegate, pendingChanges, pendingUploads, m_window);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });

    m_settingsAction = new QAction(tr("Settings\u2026"), this);
    // Ctrl+, as the desktops have it, also where the platform's Preferences binding is none.
    QList<QKeySequence> settingsKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (!settingsKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)))
        settingsKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setShortcuts(settingsKeys);
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(m_settingsAction, &QAction::triggered, this, [this] { showSettingsWindow(); });
}

VantrelApp::~VantrelApp()
{
    // Without this view, no one would answer the question.
    if (m_askingAccounts)
        m_askingAccounts->setAsksBeforeSigningOut(false);
    delete m_settingsWindow;
    delete m_window;
    if (runningInstance == this) {
        runningInstance = nullptr;
        OperationPrompts::install(nullptr);
    }
}

VantrelApp* VantrelApp::instance()
{
    return runningInstance;
}

QString VantrelApp::desktopId()
{
    return QString::fromLatin1(platform::programs::kMainApplication);
}

int VantrelApp::exec(const QStringList& arguments)
{
    const platform::BundleInfo bundle = platform::BundleInfo::main();
    const QStringList schemes = bundle.urlSchemes();
    // Every sign-in redirect is handed on: the desktop may start us without the OAuth client
    // that names its scheme, and the running instance, which has it, decides.
    QList<QUrl> urls = platform::UrlSchemeHandoff::urlsInArguments(arguments.mid(1), schemes, true);
    // A later start without an address still has to bring the running instance's window up.
    if (urls.isEmpty())
        urls << QUrl(mainScheme() + QStringLiteral(":action?") + QString::fromLatin1(AppStrings::kOpenQuery));

    m_handoff = new platform::UrlSchemeHandoff(bundle.identifier(), schemes, this);
    connect(m_handoff, &platform::UrlSchemeHandoff::urlReceived, this, &VantrelApp::openURL);
    if (m_handoff->start(urls) == platform::UrlSchemeHandoff::Role::handedOff)
        return 0;
    // Without a session bus the program still runs, alone and deaf to URLs.

    if (runsFromBuildTree())
        platform::UrlSchemeHandoff::writeDesktopEntry(desktopId(), QString::fromLatin1(AppStrings::kDefaultTitle),
                                                      QCoreApplication::applicationFilePath(), schemes);
    else if (platform::Workspace::desktopEntryPath(desktopId()))
        // The installed entry may not name the redirect scheme of a client given at run time.
        platform::UrlSchemeHandoff::registerSchemeHandler(desktopId(), schemes);
    QGuiApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The models know no widget style: the folder icon of the history menu comes from here.
    CoordinatorModel::setGenericFolderIconProvider(
        [] { return QFileIconProvider().icon(QAbstractFileIconProvider::Folder); });
    // Download and Export ask for their folder over the main window.
    QuickActionsModel::setDestinationFolderChooser([this] { return QuickActionsModelMenus::chooseDestinationFolder(m_window); });
    GeneralModel::shared();
    m_appDelegate->applicationDidFinishLaunching();
    quitOnTerminationSignals();
    showMainWindow();
    return QCoreApplication::exec();
}

QMainWindow* VantrelApp::showMainWindow()
{
    if (!m_window) {
        auto* window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setMinimumSize(kMinimumWidth, kMinimumHeight);
        auto* content = new ContentView;
        window->setCentralWidget(content);
        GeneralModel& model = GeneralModel::shared();
        if (!m_askingAccounts) {
            // Work that has not reached Drive is not dropped at Sign Out without asking.
            m_askingAccounts = model.userModel();
            m_askingAccounts->setAsksBeforeSigningOut(true);
            connect(m_askingAccounts, &UserModel::signOutQuestionNeeded, this,
                    [this](const QString&, int pendingChanges, int pendingUploads) {
                        auto* dialog = new QuitPendingChangesDialog(m_askingAccounts, pendingChanges, pendingUploads,
                                                                    m_window);
                        dialog->show();
                        dialog->raise();
                        dialog->activateWindow();
                    });
        }
        ToolbarModifier::apply(window, content,
                               new DownloadProgessViewContainer(model.toolbarModel(), model.downloadProgressModel()),
                               m_settingsAction);
        new WindowUndoActions(window);
        window->addAction(m_quitAction);
        window->addAction(m_settingsAction);
        // The menu bar takes the window's own actions as they are: a second action with the
        // same shortcut would make both ambiguous.
        const auto* undoActions = window->findChild<WindowUndoActions*>();
        new CustomAppCommands(window, {m_quitAction, undoActions ? undoActions->undoAction() : nullptr,
                                       undoActions ? undoActions->redoAction() : nullptr, m_settingsAction});

        // The title outlives the window: a window made again shows the folder the last one did.
        if (!m_titleModel)
            m_titleModel = new WindowTitleModel(this);
        WindowTitleModel* titleModel = m_titleModel;
        const auto showTitle = [window, titleModel] { window->setWindowTitle(titleModel->windowTitle); };
        connect(titleModel, &platform::ObservableModel::changed, window, showTitle);
        showTitle();

        const QSize size(kDefaultWidth, kDefaultHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                    size.boundedTo(screen->availableSize()),
                                                    screen->availableGeometry()));
        } else {
            window->resize(size);
        }
        m_window = window;
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

QWidget* VantrelApp::showSettingsWindow()
{
    if (!m_settingsWindow) {
        // Closing deletes the window: the next opening builds the pane anew, reading the login
        // item and the preferences again.
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("settingsWindow"));
        window->setWindowTitle(tr("Settings"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsPanel(window));
        window->setFixedSize(SettingsPanel::kWidth, SettingsPanel::kHeight);
        // The shortcut recorder claims these keys while it records, so they close the window
        // only when no key is being recorded.
        auto* close = new QAction(window);
        close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)});
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, window, &QWidget::close);
        window->addAction(close);
        if (m_window)
            window->move(m_window->geometry().center() - window->rect().center());
        m_settingsWindow = window;
    }
    if (m_settingsWindow->isMinimized())
        m_settingsWindow->showNormal();
    else
        m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

void VantrelApp::openURL(const QUrl& url)
{
    if (url.scheme().compare(mainScheme(), Qt::CaseInsensitive) == 0) {
        // Every address of our scheme reaches the one window, which comes forward.
        showMainWindow();
        OpenURLModel::handle(url);
        return;
    }
    // The hand-off takes only our schemes: anything else is the browser's sign-in redirect.
    KQAuthorizationsRedirectURI::shared().resume(url);
}

void VantrelApp::requestQuit()
{
    m_appDelegate->applicationShouldTerminate([] { QCoreApplication::quit(); });
}

void VantrelApp::quitOnTerminationSignals()
{
    platform::TerminationSignals::install(this, [this] { requestQuit(); });
}
