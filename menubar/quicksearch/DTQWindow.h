#pragma once
// The floating quick-search panel: a frameless top-level that stays above other windows and
// on every desktop. Closing only hides it (the window manager keeps it for the whole
// process); it hides itself as soon as another window takes the activation. It is moved by
// dragging its background.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class DTQuickSearchContentView;

class DTQWindow : public QWidget {
    Q_OBJECT

public:
    explicit DTQWindow(QWidget* parent = nullptr);

    // Whether a compositing manager blends the panel with what lies behind it; decided when
    // the panel is made.
    bool isComposited() const { return m_composited; }

    void setContentView(DTQuickSearchContentView* content);
    // In the middle of the usable area of the screen under the pointer.
    void centerOnScreenUnderPointer();
    // Shows the panel in front with the keyboard focus, where it was last.
    void present();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forgetWindowsShownBefore();

    bool m_composited = false;
    bool m_wasMapped = false;
    // Our tool windows that had or were about to get the activation when the panel was
    // presented, each until it is shown anew; none once the panel has taken it back.
    QList<QPointer<QWidget>> m_shownBeforePresent;
    // Where the pointer holds the panel during a move the window manager would not do.
    std::optional<QPoint> m_manualMoveOffset;
};
