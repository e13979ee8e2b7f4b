#pragma once
// The content of the Settings window, 450 by 240: whether the menu-bar program starts at login
// with the quick-search shortcut under it, the Trash warning, and the default web browser. Made
// anew each time the window opens, since it reads the login item and the preferences when it
// is built. It points the shortcut storage at the shared suite, where the menu-bar program
// reads it.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class SettingsPanelOpenAtLogin;
class SettingsPanelShortcutRecorderView;
class SettingsPanelWarnBeforeTrash;
class SettingsPanelWebBrowserView;
class SettingsSwitch;

class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 240;

    // `menuBarProgram`: the program the login item starts.
    explicit SettingsPanel(const QString& menuBarProgram, QWidget* parent = nullptr);
    explicit SettingsPanel(QWidget* parent = nullptr);

    SettingsPanelOpenAtLogin* loginModel() const { return loginModel_; }
    SettingsSwitch* loginSwitch() const { return loginSwitch_; }
    // Under the switch while it is on and the menu-bar program is not running yet.
    QLabel* nextLoginLabel() const { return nextLoginLabel_; }
    SettingsPanelShortcutRecorderView* shortcutRow() const { return shortcutRow_; }
    SettingsPanelWarnBeforeTrash* trashRow() const { return trashRow_; }
    SettingsPanelWebBrowserView* browserPicker() const { return browserPicker_; }
    // The error alert while it is open.
    QMessageBox* alert() const { return alert_; }

private:
    void showError(const QString& message);
    void showNextLoginNote(bool atlogin);

    SettingsPanelOpenAtLogin* loginModel_;
    SettingsSwitch* loginSwitch_ = nullptr;
    QLabel* nextLoginLabel_ = nullptr;
    SettingsPanelShortcutRecorderView* shortcutRow_ = nullptr;
    SettingsPanelWarnBeforeTrash* trashRow_ = nullptr;
    SettingsPanelWebBrowserView* browserPicker_ = nullptr;
    QPointer<QMessageBox> alert_;
};
