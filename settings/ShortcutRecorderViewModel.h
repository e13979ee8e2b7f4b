#pragma once
// The state of one shortcut recorder: what it shows, whether it records, and the combination
// stored for its identifier. The key view feeds it key presses and modifier changes and tells
// it when it gains or loses the keyboard focus. Flags are the modifier flags of KeyCombo.
// Main thread only.

#include "settings/KeyCombo.h"

#include <QObject>
#include <QString>
#include <optional>

class ShortcutRecorderViewModel : public QObject {
    Q_OBJECT

public:
    // Not a modifier of a combination, but held flags for the key-press test.
    static constexpr qint64 capsLockFlag = 0x10000;

    // Loads (and so registers) the combination stored for `identifier`.
    explicit ShortcutRecorderViewModel(const QString& identifier, QObject* parent = nullptr);

    static QString placeholder();

    QString identifier() const { return identifier_; }
    qint64 inputModifiers() const { return inputModifiers_; }
    bool multiModifiers() const { return multiModifiers_; }
    bool isRecording() const { return isRecording_; }
    std::optional<KeyCombo> keyCombo() const { return keyCombo_; }
    bool isClearButtonVisible() const { return isClearButtonVisible_; }
    QString displayedText() const { return displayedText_; }
    bool isTextDisplayedDimmed() const { return isTextDisplayedDimmed_; }
    bool isFirsResponder() const { return isFirsResponder_; }

    // The key view gained (true) or lost (false) the keyboard focus: recording follows it.
    void setFirstResponder(bool firstResponder);

    void updateDisplayedText();
    QString combinationText() const;
    QString modifiersText() const;

    // A key press with its key code and its own modifier flags; true when it was taken.
    bool handleKeyDown(qint64 keyCode, qint64 modifierFlags);
    // The flags held after a modifier key went down or up; false passes the event on.
    bool handleFlagsChanged(qint64 flags);
    // Deletes the stored combination; recording goes on as it was.
    void clear();

signals:
    // After any shown field changed.
    void changed();

private:
    // Whether a key with these flags may become a global shortcut: one that takes a key from
    // every application needs Command, Option or Control, except the function keys.
    static bool isAcceptableCombination(qint64 keyCode, qint64 modifierFlags);

    QString identifier_;
    qint64 inputModifiers_ = 0;
    bool multiModifiers_ = true;
    bool isRecording_ = false;
    std::optional<KeyCombo> keyCombo_;
    bool isClearButtonVisible_ = false;
    QString displayedText_;
    bool isTextDisplayedDimmed_ = true;
    bool isFirsResponder_ = false;
};
