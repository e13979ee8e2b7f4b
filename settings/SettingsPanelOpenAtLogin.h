#pragma once
// Whether the menu-bar program starts at login, as the switch of the settings pane shows it.
// The state is read from the login items each time a model is made; setting it applies the
// change and then shows what the login items hold afterwards, so a failed change never leaves
// the switch showing a state that is not in effect. Main thread only.

#include <QObject>
#include <QString>

class SettingsPanelOpenAtLogin : public QObject {
    Q_OBJECT

public:
    // The login item's name: the menu-bar program's identity.
    static QString identifier();
    // The menu-bar program, installed beside this program.
    static QString defaultProgram();

    explicit SettingsPanelOpenAtLogin(const QString& program = defaultProgram(), QObject* parent = nullptr);

    bool atlogin() const { return atlogin_; }
    // Applies `wanted` to the login item; `failed` tells of a change that did not take effect.
    void setAtlogin(bool wanted);

    QString program() const { return program_; }

signals:
    // After `atlogin` was set, also when it came back unchanged.
    void atloginChanged(bool atlogin);
    // The alert's informative text.
    void failed(const QString& message);

private:
    bool isEnabled() const;
    void apply(bool wanted);

    QString program_;
    bool atlogin_ = false;
};
