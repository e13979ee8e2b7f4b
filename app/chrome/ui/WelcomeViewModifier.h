#pragma once
// Presents the welcome sheet over a window's content the first time that content comes on
// screen after installation: while the standard defaults hold no "lastsavedversion" text.
// The build's version is stored at once, so the sheet shows once per installation.

#include <QObject>
#include <QPointer>

class QWidget;
class WelcomeWhatsNewView;

class WelcomeViewModifier : public QObject {
    Q_OBJECT

public:
    // Watches `content`, which owns the modifier.
    explicit WelcomeViewModifier(QWidget* content);

    // Whether the sheet is due; when it is, the marker is stored before this returns.
    static bool firstLaunchCheck();

    bool isShowingWelcome() const;
    WelcomeWhatsNewView* sheet() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    QPointer<WelcomeWhatsNewView> sheet_;
    bool decided_ = false;
};
