#pragma once
// Reader of the preferred-browser preference, shared by every program that opens addresses.

#include <QString>
#include <optional>

class SettingsPanelWebBrowserModel {
public:
    SettingsPanelWebBrowserModel() = delete;

    // The chosen browser's application identifier; absent when none is chosen.
    static std::optional<QString> loadWebBrowser();
};
