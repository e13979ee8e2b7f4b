#pragma once
// Copy and Paste of Drive items while the folder page has the focus: Copy records the
// selection in the account's copy buffer (which puts the marker on the clipboard), Paste
// duplicates the buffer into the shown folder. Paste is offered only while the page allows it
// and the clipboard still holds the marker; a line edit inside the page keeps its own text
// copy and paste. The Edit menu asks the modifier of the focused page. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>

class CopyPasteModel;
class QuickActionsModel;
class QWidget;

class CopyPasteModifier : public QObject {
    Q_OBJECT

public:
    CopyPasteModifier(QWidget* page, CopyPasteModel* model, QuickActionsModel* quickActions);

    // The modifier of the page holding the focus, or null when the focus is elsewhere or in a
    // line edit.
    static CopyPasteModifier* forFocusWidget();

    bool canCopy() const;
    bool canPaste() const;
    void copy();
    void paste();

signals:
    // The model or the clipboard changed: ask canCopy() and canPaste() again.
    void availabilityChanged();

private:
    QPointer<CopyPasteModel> m_model;
    QPointer<QuickActionsModel> m_quickActions;
};

// Turns the request for a Return key press into one for the page's shown view, one main-thread
// turn later, and only while the page's window is the active one.
class SimulateReturnKeyDownModifier : public QObject {
    Q_OBJECT

public:
    // `shownView` answers the view that takes the key.
    SimulateReturnKeyDownModifier(QWidget* page, std::function<QWidget*()> shownView);
    ~SimulateReturnKeyDownModifier() override;

private:
    void pressReturn();

    QPointer<QWidget> m_page;
    std::function<QWidget*()> m_shownView;
    quint64 m_observer = 0;
};
