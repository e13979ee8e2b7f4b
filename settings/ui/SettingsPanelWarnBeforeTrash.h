#pragma once
// The Trash-warning row of the settings pane. Its switch starts as the stored preference reads
// when the row is made; each change stores the negation under the preference's key.

#include <QWidget>

class SettingsSwitch;

class SettingsPanelWarnBeforeTrash : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanelWarnBeforeTrash(QWidget* parent = nullptr);

    SettingsSwitch* toggle() const { return switch_; }

private:
    SettingsSwitch* switch_;
};
