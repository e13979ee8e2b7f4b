#pragma once
// A recorded key combination: the key's virtual key code and the raw modifier flags of the
// key press that was recorded. Stored as JSON in the shared suite, where any program of the
// user can write, so reading it checks every member.

#include <QByteArray>
#include <QVariantMap>
#include <QtGlobal>
#include <optional>

struct KeyCombo {
    // Device-independent modifier flags inside `modifiers`; other bits are kept but unused.
    static constexpr qint64 shiftFlag = 0x20000;
    static constexpr qint64 controlFlag = 0x40000;
    static constexpr qint64 optionFlag = 0x80000;
    static constexpr qint64 commandFlag = 0x100000;

    // The hot-key modifier mask values built from those flags.
    static constexpr int cmdKey = 256;
    static constexpr int shiftKey = 512;
    static constexpr int optionKey = 2048;
    static constexpr int controlKey = 4096;

    // Recorded key codes are 16-bit; a stored value outside this range is not a combination.
    static constexpr qint64 maxKeyCode = 65535;

    qint64 keyCode = 0;
    qint64 modifiers = 0;

    bool operator==(const KeyCombo&) const = default;

    // {"keyCode":…,"modifiers":…}, compact, members in that order.
    QByteArray toJson() const;
    // Both members required, in any order, each an integral number; extra members are
    // ignored. Absent for anything else, including a key code outside 0…maxKeyCode or
    // negative modifiers.
    static std::optional<KeyCombo> fromJson(const QByteArray& json);

    // The archived form: the two integers under "keyCode" and "modifiers"; an entry that is
    // missing or not a number reads as 0.
    QVariantMap archive() const;
    static KeyCombo fromArchive(const QVariantMap& archive);

    // The hot-key mask of the four modifier flags; every other bit is ignored.
    int carbonModifiers() const;
};
