/*
 * Builds the main window's File, Edit, View and Help menus. Each command calls the shared
 * GeneralModel, the focused folder page or the focused text field. The constructor builds the
 * menus first. It then connects updateEnabledStates to model changes, focus changes, clipboard
 * changes and the opening of File, Edit and View, and runs it once. Commands are collected into
 * lists for folder, account and text, and updateEnabledStates switches each list as a group.
 */
#include "app/core/ui/CustomAppCommands.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CopyPasteModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/browser/ui/CopyPasteModifier.h"
#include "app/chrome/SortOrderTitles.h"
#include "app/chrome/ToolbarModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/NewGDocuments.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

namespace {

GeneralModel& general()
{
    return GeneralModel::shared();
}

// The current collection page model; the sort commands, Move's enabled state and
// updateEnabledStates all read it through here.
CollectionViewPageModel* page()
{
    return general().pageContainerModel()->collectionViewPageModel();
}

// A link that fails strict parsing is ignored, so a bad table entry opens nothing.
void openEntry(const NewGDocument& record)
{
    const QUrl url(record.urlstr, QUrl::StrictMode);
    if (url.isValid())
        openInPreferredBrowser(url);
}

// Maps a letter to its key by its offset from A, for example "d" becomes 'D', offset 3, which
// gives Key_D. It expects a non-empty string whose first character is a Latin letter.
Qt::Key letterKey(const QString& letter)
{
    return static_cast<Qt::Key>(Qt::Key_A + (letter.at(0).toUpper().unicode() - 'A'));
}

// The focused text field's own clipboard command, when a text field has the focus.
void onFocusedText(const std::function<void(QLineEdit*)>& line, const std::function<void(QTextEdit*)>& rich,
                   const std::function<void(QPlainTextEdit*)>& plain)
{
    // Only the first matching editor type is served, and any other focused widget gets nothing.
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        line(edit);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        rich(text);
    else if (auto* plainText = qobject_cast<QPlainTextEdit*>(focus))
        plain(plainText);
}

bool isTextFieldFocused()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

}  // namespace

CustomAppCommands::CustomAppCommands(QMainWindow* window, const WindowActions& windowActions)
    : QObject(window), m_window(window)
{
    QMenuBar* bar = window->menuBar();
    m_file = bar->addMenu(tr("&File"));
    m_edit = bar->addMenu(tr("&Edit"));
    m_view = bar->addMenu(tr("&View"));
    m_help = bar->addMenu(tr("&Help"));
    buildFileMenu(windowActions.quit);
    buildEditMenu(windowActions);
    buildViewMenu();
    buildHelpMenu();

    connect(general().toolbarModel(), &platform::ObservableModel::changed, this,
            &CustomAppCommands::updateEnabledStates);
    connect(page()->copyPasteModel(), &platform::ObservableModel::changed, this,
            &CustomAppCommands::updateEnabledStates);
    // Focus changes decide which text field or folder page the Edit commands serve, so they must
    // refresh the states.
    connect(qApp, &QApplication::focusChanged, this, &CustomAppCommands::updateEnabledStates);
    // Paste in the folder page follows the marker, which any program may replace.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CustomAppCommands::updateEnabledStates);
    // The folder rules also read the current folder, which a menu opened by the mouse checks anew.
    for (QMenu* menu : {m_file, m_edit, m_view})
        connect(menu, &QMenu::aboutToShow, this, &CustomAppCommands::updateEnabledStates);
    // Sets the first states before any model has signalled.
    updateEnabledStates();
}

// With an empty key sequence the action gets no shortcut. The slot runs in the context of this
// object, so the connection ends when this object is destroyed.
QAction* CustomAppCommands::addCommand(QMenu* menu, const QString& title, const QKeySequence& key,
                                       std::function<void()> action)
{
    auto* command = menu->addAction(title);
    if (!key.isEmpty())
        command->setShortcut(key);
    connect(command, &QAction::triggered, this, std::move(action));
    return command;
}

void CustomAppCommands::buildFileMenu(QAction* quit)
{
    // New Folder and Upload join m_intoFolderCommands, so they are disabled wherever a new item
    // has no real parent folder.
    m_intoFolderCommands << addCommand(m_file, tr("New Folder"), Qt::CTRL | Qt::SHIFT | Qt::Key_F,
                                       [] { general().createNewFolder(); });
    m_file->addSeparator();
    // Each new-document entry gets Ctrl+Shift plus its letter; the templates below use
    // Ctrl+Alt+Shift with the same letters. Each lambda holds its own copy of the record.
    for (const NewGDocuments which : NewGDocumentsTable::newDocuments()) {
        const NewGDocument& record = NewGDocumentsTable::document(which);
        addCommand(m_file, record.title, Qt::CTRL | Qt::SHIFT | letterKey(record.keyequivalentstr),
                   [record] { openEntry(record); });
    }
    QMenu* templates = m_file->addMenu(QString::fromLatin1(NewGDocumentsTable::kNewTemplatesTitle));
    for (const NewGDocuments which : NewGDocumentsTable::templates()) {
        const NewGDocument& record = NewGDocumentsTable::document(which);
        addCommand(templates, record.title, Qt::CTRL | Qt::ALT | Qt::SHIFT | letterKey(record.keyequivalentstr),
                   [record] { openEntry(record); });
    }
    m_file->addSeparator();
    m_intoFolderCommands << addCommand(m_file, tr("Upload"), Qt::CTRL | Qt::SHIFT | Qt::Key_U,
                                       [] { general().requestUploadDocuments(); });
    m_file->addSeparator();
    // m_window is a QPointer, so once the window is gone this command does nothing.
    addCommand(m_file, tr("Close Window"), Qt::CTRL | Qt::Key_W, [this] {
        if (m_window)
            m_window->close();
    });
    if (quit)
        m_file->addAction(quit);
}

void CustomAppCommands::buildEditMenu(const WindowActions& windowActions)
{
    // The separator is added only when undo or redo exists, so Edit never starts with a divider.
    if (windowActions.undo || windowActions.redo) {
        for (QAction* action : {windowActions.undo, windowActions.redo}) {
            if (action)
                m_edit->addAction(action);
        }
        m_edit->addSeparator();
    }
    // These serve the focused text field, which takes its standard keys before any window
    // shortcut; Copy and Paste serve the focused folder page too. One action per command: two
    // with one shortcut would be ambiguous and neither would fire.
    m_textCommands << addCommand(m_edit, tr("Cut"), {}, [] {
        onFocusedText([](QLineEdit* e) { e->cut(); }, [](QTextEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); });
    });
    m_textCommands << addCommand(m_edit, tr("Copy"), {}, [] {
        // A focused folder page takes Copy before any text field; Paste below follows the same
        // order.
        if (CopyPasteModifier* page = CopyPasteModifier::forFocusWidget()) {
            page->copy();
            return;
        }
        onFocusedText([](QLineEdit* e) { e->copy(); }, [](QTextEdit* e) { e->copy(); },
                      [](QPlainTextEdit* e) { e->copy(); });
    });
    m_textCommands << addCommand(m_edit, tr("Paste"), {}, [] {
        if (CopyPasteModifier* page = CopyPasteModifier::forFocusWidget()) {
            page->paste();
            return;
        }
        onFocusedText([](QLineEdit* e) { e->paste(); }, [](QTextEdit* e) { e->paste(); },
                      [](QPlainTextEdit* e) { e->paste(); });
    });
    m_textCommands << addCommand(m_edit, tr("Select All"), {}, [] {
        onFocusedText([](QLineEdit* e) { e->selectAll(); }, [](QTextEdit* e) { e->selectAll(); },
                      [](QPlainTextEdit* e) { e->selectAll(); });
    });
    // The list order is Cut, Copy, Paste, Select All, and updateEnabledStates relies on Copy being
    // at index 1 and Paste at index 2.
    m_textCommands[0]->setShortcut(QKeySequence::Cut);
    m_textCommands[1]->setShortcut(QKeySequence::Copy);
    m_textCommands[2]->setShortcut(QKeySequence::Paste);
    m_textCommands[3]->setShortcut(QKeySequence::SelectAll);
    m_move = addCommand(m_edit, tr("Move"), Qt::CTRL | Qt::META | Qt::Key_V, [] { general().moveCopiedItemsHere(); });
    m_edit->addSeparator();
    // Find only posts a notification; the search field is reached through the notification center.
    m_accountCommands << addCommand(m_edit, tr("Find"), Qt::CTRL | Qt::Key_F, [] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::KQFocusSearchTextField));
    });
    if (windowActions.settings) {
        m_edit->addSeparator();
        m_edit->addAction(windowActions.settings);
    }
}

void CustomAppCommands::buildViewMenu()
{
    // The two dividers after the view types stand as they are.
    m_view->setSeparatorsCollapsible(false);
    m_back = addCommand(m_view, tr("Back"), Qt::CTRL | Qt::Key_BracketLeft, [] {
        if (const auto coordinator = general().currentCoordinator())
            coordinator->goBack();
    });
    m_forward = addCommand(m_view, tr("Forward"), Qt::CTRL | Qt::Key_BracketRight, [] {
        if (const auto coordinator = general().currentCoordinator())
            coordinator->goForward();
    });
    m_view->addSeparator();
    // View types 0 and 1 stand for icons and list, as the titles show.
    m_accountCommands << addCommand(m_view, tr("as Icons"), Qt::CTRL | Qt::Key_1,
                                    [] { general().toolbarModel()->setSelectedViewType(0); });
    m_accountCommands << addCommand(m_view, tr("as List"), Qt::CTRL | Qt::Key_2,
                                    [] { general().toolbarModel()->setSelectedViewType(1); });
    m_view->addSeparator();
    m_view->addSeparator();
    m_sortBy = m_view->addMenu(tr("Sort by"));
    const QStringList& titles = sortOrderTitles();
    // The sort title at index i gets Ctrl+Alt+Meta with digit i+1 and sets sorting type i. For
    // example, the third title gets Key_3 and type 2.
    for (qsizetype idx = 0; idx < titles.size(); ++idx) {
        const int type = int(idx);
        addCommand(m_sortBy, titles.at(idx), Qt::CTRL | Qt::ALT | Qt::META | static_cast<Qt::Key>(Qt::Key_1 + type),
                   [type] { page()->setSortingType(type); });
    }
    m_view->addSeparator();
    addCommand(m_view, tr("Toggle Sidebar"), Qt::CTRL | Qt::META | Qt::Key_S, [] {
        // Only the window in front: a command never reaches into another one.
        QWidget* active = QApplication::activeWindow();
        if (auto* content = active ? active->findChild<ContentView*>() : nullptr)
            content->toggleSidebar();
    });
    // The info panel's visibility is flipped in the container model, not on a widget.
    m_accountCommands << addCommand(m_view, tr("Toggle Info Panel"), Qt::CTRL | Qt::META | Qt::Key_I, [] {
        PageContainerModel* container = general().pageContainerModel();
        container->setIsDetailPanelVisible(!container->isDetailPanelVisible());
    });
    m_view->addSeparator();
    m_accountCommands << addCommand(m_view, tr("Refresh"), Qt::CTRL | Qt::Key_R, [] { general().requestToForceRefresh(); });
    m_view->addSeparator();
    // F11 switches between full screen and the normal window state.
    addCommand(m_view, tr("Full Screen"), Qt::Key_F11, [this] {
        if (!m_window)
            return;
        if (m_window->isFullScreen())
            m_window->showNormal();
        else
            m_window->showFullScreen();
    });
}

void CustomAppCommands::buildHelpMenu()
{
    // Help goes through the workspace opener, not the preferred browser used for new documents.
    addCommand(m_help, tr("Drive Tovra Help"), {}, [] {
        const QUrl url(QString::fromLatin1(AppStrings::kHelpPageUrl), QUrl::StrictMode);
        if (url.isValid())
            platform::Workspace::open(url);
    });
}

// Each state is recomputed from scratch on every call, so the order and number of change signals
// does not matter.
void CustomAppCommands::updateEnabledStates()
{
    const GeneralModel& model = general();
    const ToolbarModel* toolbar = model.toolbarModel();
    const bool withAccount = toolbar->areToolbarItemVisible;
    // Nothing is made or uploaded into a pseudo folder: Drive would take its name as a parent.
    const bool intoFolder =
        withAccount && !model.isTrashFolder() && !model.isSharedWithMeFolder() && !model.isSearching();
    for (QAction* action : std::as_const(m_intoFolderCommands))
        action->setEnabled(intoFolder);
    for (QAction* action : std::as_const(m_accountCommands))
        action->setEnabled(withAccount);
    // Both the submenu entry and each sort item are switched, so the items' shortcuts stop firing
    // without an account.
    m_sortBy->menuAction()->setEnabled(withAccount);
    for (QAction* action : m_sortBy->actions())
        action->setEnabled(withAccount);
    m_back->setEnabled(!toolbar->isBackButtonDisabled);
    m_forward->setEnabled(!toolbar->isForwardButtonDisabled);
    m_move->setEnabled(page()->copyPasteModel()->isMoveEnabled());
    // All four text commands first follow whether a text field has focus. A focused folder page
    // then overrides Copy and Paste with its own answers. For example, with a folder page focused
    // that can copy but not paste, Cut, Paste and Select All are off and Copy is on.
    const bool text = isTextFieldFocused();
    for (QAction* action : std::as_const(m_textCommands))
        action->setEnabled(text);
    if (const CopyPasteModifier* focusedPage = CopyPasteModifier::forFocusWidget()) {
        m_textCommands[1]->setEnabled(focusedPage->canCopy());
        m_textCommands[2]->setEnabled(focusedPage->canPaste());
    }
}
