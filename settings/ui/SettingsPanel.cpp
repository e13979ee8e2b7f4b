/*
 * Builds the settings pane as three boxed sections stacked from the top, then ties the login
 * switch to the login model. The model, not the switch, holds the state: a toggle only asks the
 * model, and only the model's atloginChanged signal moves the switch, enables or dims the shortcut
 * row and shows or hides the next-login note. A model failure opens a warning whose single button
 * opens the folder of login items. The shortcut storage must point at the shared defaults before
 * the recorder row is built, since the recorder loads from it when made.
 */
#include "settings/ui/SettingsPanel.h"

#include "platform/LoginItems.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsPanelOpenAtLogin.h"
#include "settings/ShortcutRecorderModelNotifier.h"
#include "settings/ui/SectionStylingModifier.h"
#include "settings/ui/SettingsPanelShortcutRecorderView.h"
#include "settings/ui/SettingsPanelWarnBeforeTrash.h"
#include "settings/ui/SettingsPanelWebBrowserView.h"
#include "settings/ui/SettingsSwitch.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int kDividerPadding = 6;
constexpr int kBrowserLabelSpace = 40;

// Plain text keeps a translated string with markup characters showing as written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A small wrapping caption for under a row, fixed at 10 pixels whatever the widget's font size.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : SettingsPanel(SettingsPanelOpenAtLogin::defaultProgram(), parent) {}

SettingsPanel::SettingsPanel(const QString& menuBarProgram, QWidget* parent) : QWidget(parent)
{
    // Before the recorder loads: the shortcut lives where the menu-bar program reads it.
    ShortcutRecorderModelNotifier::shared().setUserDefaults(&platform::UserDefaults::shared());
    // Parented to the pane, so the model lives exactly as long as the pane.
    loginModel_ = new SettingsPanelOpenAtLogin(menuBarProgram, this);
    setFixedSize(kWidth, kHeight);

    // Login and shortcut.
    auto* loginBox = new QVBoxLayout;
    auto* loginRow = new QHBoxLayout;
    const QString loginText = tr("Show Menubar Tovra and Open it At Login");
    loginSwitch_ = new SettingsSwitch(loginText, this);
    // The stored state is read once here; after this, only the model's change signal moves the
    // switch.
    loginSwitch_->setChecked(loginModel_->atlogin());
    loginRow->addWidget(plainLabel(loginText, this));
    loginRow->addStretch();
    loginRow->addWidget(loginSwitch_, 0, Qt::AlignVCenter);
    loginBox->addLayout(loginRow);
    loginBox->addWidget(
        captionLabel(tr("Menubar Tovra lets you quickly open your recent, starred, shared files and more."), this));
    // Registering only lists the program for the next log-in; until then it is not running and
    // its shortcut does nothing, so the pane says when it comes.
    nextLoginLabel_ = captionLabel(tr("Menubar Tovra and its shortcut start at your next log-in."), this);
    loginBox->addWidget(nextLoginLabel_);
    // The note starts out visible only if the item is already registered and the program is not
    // yet running.
    showNextLoginNote(loginModel_->atlogin());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    // The 6-pixel pads are the only gap around the divider, because the box's own spacing is set
    // to zero below.
    loginBox->addSpacing(kDividerPadding);
    loginBox->addWidget(divider);
    loginBox->addSpacing(kDividerPadding);
    shortcutRow_ = new SettingsPanelShortcutRecorderView(loginModel_->atlogin(), this);
    loginBox->addWidget(shortcutRow_);
    // Zero spacing keeps each caption tight under its row; the divider pads are the only
    // separation.
    loginBox->setSpacing(0);

    // Trash warning.
    auto* trashBox = new QVBoxLayout;
    trashRow_ = new SettingsPanelWarnBeforeTrash(this);
    trashBox->addWidget(trashRow_);

    // Browser.
    auto* browserBox = new QVBoxLayout;
    browserBox->setSpacing(2);
    auto* browserRow = new QHBoxLayout;
    browserPicker_ = new SettingsPanelWebBrowserView(this);
    browserRow->addWidget(plainLabel(tr("Default Web Browser"), this));
    // The picker takes stretch factor 1, so it gets whatever width the label and the 40-pixel gap
    // leave, and it elides its name to fit.
    browserRow->addSpacing(kBrowserLabelSpace);
    browserRow->addWidget(browserPicker_, 1);
    browserBox->addLayout(browserRow);
    browserBox->addWidget(captionLabel(tr("This web browser will be used to open your files."), this));

    auto* pane = new QVBoxLayout(this);
    pane->addWidget(new SectionStylingModifier(loginBox, this));
    pane->addWidget(new SectionStylingModifier(trashBox, this));
    pane->addWidget(new SectionStylingModifier(browserBox, this));
    // The stretch pushes the sections to the top of the fixed-height pane.
    pane->addStretch(1);

    // A toggle goes to the model; the switch is moved back only through the model's signal below.
    connect(loginSwitch_, &SettingsSwitch::toggled, loginModel_, &SettingsPanelOpenAtLogin::setAtlogin);
    connect(loginModel_, &SettingsPanelOpenAtLogin::atloginChanged, this,
            [this, shown = loginModel_->atlogin()](bool atlogin) mutable {
                // Blocking keeps setChecked from emitting toggled, which would send the model's
                // own answer back into setAtlogin as if the user had clicked.
                const QSignalBlocker quiet(loginSwitch_);
                loginSwitch_->setChecked(atlogin);
                shortcutRow_->setRowEnabled(atlogin);
                showNextLoginNote(atlogin);
                // A running menu-bar program takes the key only while it starts at login: a
                // shortcut shown greyed never acts.
                if (std::exchange(shown, atlogin) != atlogin)
                    SettingsPanelShortcutRecorderView::notifyShortcutDidChange();
            });
    connect(loginModel_, &SettingsPanelOpenAtLogin::failed, this, &SettingsPanel::showError);
    // The program may start while the pane is open (the user launched it); it answers then.
    connect(shortcutRow_, &SettingsPanelShortcutRecorderView::menuBarProgramAnswered, this,
            [this] { showNextLoginNote(loginModel_->atlogin()); });
}

void SettingsPanel::showNextLoginNote(bool atlogin)
{
    // Example: atlogin true with the program not running shows the note; if the program is
    // launched, or atlogin turns false, the note hides.
    nextLoginLabel_->setVisible(atlogin &&
                                !platform::RunningApplications::isRunning(SettingsPanelOpenAtLogin::identifier()));
}

void SettingsPanel::showError(const QString& message)
{
    // With NoButton, the one button added below is the only button the alert shows.
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Settings"), tr("An error occurred"), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    QPushButton* open = alert->addButton(tr("Open Autostart Folder"), QMessageBox::AcceptRole);
    // The alert frees itself when dismissed, and the QPointer alert_ then reads null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::buttonClicked, this, [open](QAbstractButton* clicked) {
        // Any other dismissal leaves the folder alone.
        if (clicked != open)
            return;
        const QString folder = platform::LoginItems::userFolder();
        // The folder is created first, so the file manager has an existing path to open.
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    alert_ = alert;
    // open() shows the alert window-modal to the pane and returns at once, so the model's failure
    // handler does not block.
    alert->open();
}
