#pragma once
// The popover's page while no account is signed in: a person symbol, an invitation and the
// "Add account" button, which asks the main application to start a sign-in.

#include <QWidget>

namespace menubar {

class KQAddNewAccountStyle;

class ContentViewNoUser : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageHeight = 120;

    explicit ContentViewNoUser(QWidget* parent = nullptr);

    KQAddNewAccountStyle* addAccountButton() const { return m_addAccount; }

private:
    KQAddNewAccountStyle* m_addAccount;
};

}  // namespace menubar
