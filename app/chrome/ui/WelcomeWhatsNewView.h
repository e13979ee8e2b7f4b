#pragma once
// The welcome sheet: a window-modal dialog of 700 by 650 holding the welcome list (or, when
// the defaults ask for it, the what's-new list), a "Continue" button that closes it and, when
// the build names them, links to the privacy policy and the terms of service.

#include "app/chrome/OnBoarding_WhatsNewItem.h"

#include <QDialog>
#include <QList>
#include <QUrl>

class QLabel;
class QPushButton;

// The list with its header and the Continue button.
class OnBoarding_WhatsNew : public QWidget {
    Q_OBJECT

public:
    OnBoarding_WhatsNew(QList<OnBoarding_WhatsNewItem> welcomItems, QList<OnBoarding_WhatsNewItem> whatsnewItems,
                        bool isUpdate, QString appName, QWidget* parent = nullptr);

    const QList<OnBoarding_WhatsNewItem>& items() const { return items_; }
    QPushButton* continueButton() const { return continue_; }
    // The footer's link labels; none without the build's addresses.
    QList<QLabel*> footerLinks() const { return links_; }

signals:
    void continueClicked();

private:
    QList<OnBoarding_WhatsNewItem> items_;
    QPushButton* continue_;
    QList<QLabel*> links_;
};

class WelcomeWhatsNewView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 700;
    static constexpr int sheetHeight = 650;

    explicit WelcomeWhatsNewView(QWidget* parent = nullptr);

    OnBoarding_WhatsNew* whatsNew() const { return whatsNew_; }

    // The build's address when it is an https one; empty otherwise.
    static QUrl privacyPolicyUrl();
    static QUrl termsOfServiceUrl();

private:
    OnBoarding_WhatsNew* whatsNew_;
};
