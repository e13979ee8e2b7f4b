#pragma once
// Reader of the Trash-warning preference. Every call opens the shared suite anew, so a
// change made by another program of the suite is seen on the next read.

class SettingsPanelModel {
public:
    SettingsPanelModel() = delete;

    // True when the user wants to be asked before the Trash is emptied.
    static bool loadWarnBeforeTrash();
};
