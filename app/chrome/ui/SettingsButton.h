#pragma once
// The settings button above the sidebar: triggers the application's one "Settings" command,
// which shows the one Settings window. Main thread only.

#include <QToolButton>

class QAction;

class SettingsButton : public QToolButton {
    Q_OBJECT

public:
    // `settings` belongs to the application; nothing happens without one.
    explicit SettingsButton(QAction* settings, QWidget* parent = nullptr);
};
