#pragma once
// The popover: one frameless window under the status item, holding the root view. Made once
// with the program and kept, so lists and category outlive closing. Attached, it closes when
// another program's window takes the activation; dragged by its background it becomes a
// window of its own (detached) that stays until closed. Main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QSystemTrayIcon;
class QWidget;

namespace menubar {

class ContentView;
class ContentViewModel;
class MenuBarPopoverAttached;

class MenuBarPopover : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 280;
    // A toggle this soon after the popover closed on losing the activation is the same click.
    static constexpr int toggleAfterHideMs = 300;
    // The same, when the pointer was on the icon as it closed: the click on the icon took the
    // activation, and a busy program may handle its toggle well after the close.
    static constexpr int toggleAfterHideOnIconMs = 3000;

    // The model defaults to ContentViewModel::shared().
    explicit MenuBarPopover(ContentViewModel* model = nullptr, QObject* parent = nullptr);
    ~MenuBarPopover() override;

    QWidget* popover() const { return m_popover; }
    ContentView* contentView() const { return m_contentView; }
    MenuBarPopoverAttached* menuBarPopoverAttached() const { return m_menuBarPopoverAttached; }

    QPointer<QSystemTrayIcon> statusBarItem;

    bool isShown() const;
    void setUpPopover();
    void resizeToContent();
    // Opens it under the status item, or closes it when shown.
    void togglePopover();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void moveBy(const QPoint& position);
    void windowDidMove();
    void windowDidResize();
    void activationLost();
    void startMove(QPoint globalPosition);
    void popoverDidClose();

    QWidget* m_popover = nullptr;
    ContentView* m_contentView = nullptr;
    MenuBarPopoverAttached* m_menuBarPopoverAttached;
    // What it hangs from while shown, taken as it opens.
    QRect m_anchor;
    bool m_placing = false;
    QElapsedTimer m_sinceAutoHide;
    bool m_autoHiddenOnIcon = false;
    quint64 m_showings = 0;
    // A drag of the background in progress, and where in the window it holds it.
    bool m_manualMove = false;
    QPoint m_manualOffset;
};

}  // namespace menubar
