#pragma once
// The quick-search row of the settings pane: its label and the recorder of the "quicksearch"
// shortcut. While it is shown, every recording or clearing tells the menu-bar program, which
// listens for the shortcut, to register it again; under the row a line says when that program
// could not take the key (another program holds it, or the session has no X11). Dimmed and
// inert while the menu-bar program does not start at login.

#include <QWidget>

class KQShortcutRecorder;
class QLabel;

class SettingsPanelShortcutRecorderView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanelShortcutRecorderView(bool isEnabled, QWidget* parent = nullptr);

    KQShortcutRecorder* recorder() const { return recorder_; }
    // The line under the row; hidden while there is nothing to say.
    QLabel* statusLabel() const { return statusLabel_; }

    // Half opacity and disabled while false.
    void setRowEnabled(bool isEnabled);

    // Tells the menu-bar program the shortcut changed; false without a session bus.
    static bool notifyShortcutDidChange();

signals:
    // The menu-bar program said how its grab stands: it runs.
    void menuBarProgramAnswered();

private:
    void showStatus(const QString& text);

    KQShortcutRecorder* recorder_;
    QLabel* statusLabel_;
};
