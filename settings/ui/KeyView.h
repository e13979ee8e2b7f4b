#pragma once
// The focusable part of a shortcut recorder: while it holds the keyboard focus the recorder
// records, and it hands the model the key presses and the modifier changes. It gives the focus
// up when a recording ends anywhere, when any window of the program gains or loses activation,
// on a declined Escape, and a turn after it is shown, so a recorder never starts out recording.
// Owned by its KQShortcutRecorder.

#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;
class ShortcutRecorderViewModel;

class KeyView : public QWidget {
    Q_OBJECT

public:
    explicit KeyView(ShortcutRecorderViewModel* model, QWidget* parent = nullptr);

    // The key code a KeyCombo keeps for a key event: from the X keycode of a real event, from
    // the Qt key of a synthetic one; absent for keys with neither.
    static std::optional<qint64> virtualKeyCode(const QKeyEvent* event);
    // The KeyCombo modifier flags the event carries, Caps Lock included.
    static qint64 modifierFlags(const QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Modifier keys are flag changes, never key presses. True when the event was one.
    bool handleModifierKey(QKeyEvent* event, bool pressed);
    void resign();

    QPointer<ShortcutRecorderViewModel> model_;
};
