#pragma once
// The quick-search row of the settings pane: its label and the recorder of the "quicksearch"
// shortcut. While it is shown, every recording tells the menu-bar program, which listens for the
// shortcut, to register it again. Dimmed and inert while the menu-bar program does not start
// at login.

#include <QWidget>

class KQShortcutRecorder;

class SettingsPanelShortcutRecorderView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanelShortcutRecorderView(bool isEnabled, QWidget* parent = nullptr);

    KQShortcutRecorder* recorder() const { return recorder_; }

    // Half opacity and disabled while false.
    void setRowEnabled(bool isEnabled);

    // Tells the menu-bar program the shortcut changed; false without a session bus.
    static bool notifyShortcutDidChange();

private:
    KQShortcutRecorder* recorder_;
};
