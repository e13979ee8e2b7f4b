/*
 * Drives one recorder. setFirstResponder starts or stops recording with the focus, and
 * handleFlagsChanged records the held modifiers. handleKeyDown turns a key with acceptable
 * modifiers into a saved combination. Every change rebuilds the shown text in updateDisplayedText,
 * which prefers the combination, then the held modifiers, then a dimmed hint. Saving and clearing
 * go through the storage model, so they also register or drop the hot key, and each then posts a
 * notification.
 */
#include "settings/ShortcutRecorderViewModel.h"

#include "platform/NotificationCenter.h"
#include "settings/KeyTransformer.h"
#include "settings/SettingsNotifications.h"
#include "settings/ShortcutRecorderStorageModel.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <array>
#include <bit>

namespace {

// Only these four count in the multi-modifier test; Caps Lock and any other bits are masked away.
constexpr qint64 kDeviceIndependentModifiers =
    KeyCombo::commandFlag | KeyCombo::optionFlag | KeyCombo::shiftFlag | KeyCombo::controlFlag;

// F1 to F20 by virtual key code.
constexpr std::array<qint64, 20> kFunctionKeys = {122, 120, 99,  118, 96,  97,  98,  100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64,  79,  80,  90};

// While recording with nothing held: the modifiers a shortcut may use.
QString allModifiersText()
{
    QStringList names;
    for (const auto& [flag, name] : KeyTransformer::modifierNames())
        names << name;
    return names.join(QLatin1Char(' '));
}

}  // namespace

ShortcutRecorderViewModel::ShortcutRecorderViewModel(const QString& identifier, QObject* parent)
    : QObject(parent), identifier_(identifier), keyCombo_(ShortcutRecorderStorageModel::load(identifier))
{
    // Seeds the text first; with no stored combination the update that follows lands in the
    // placeholder branch, since the view starts unfocused with nothing held.
    displayedText_ = placeholder();
    updateDisplayedText();
    isClearButtonVisible_ = keyCombo_.has_value();
}

QString ShortcutRecorderViewModel::placeholder()
{
    static const QString text = QCoreApplication::translate("ShortcutRecorder", "Record shortcut");
    return text;
}

void ShortcutRecorderViewModel::setFirstResponder(bool firstResponder)
{
    // Returns early only when both flags already match, so a repeated call emits nothing.
    if (isFirsResponder_ == firstResponder && isRecording_ == firstResponder)
        return;
    isFirsResponder_ = firstResponder;
    isRecording_ = firstResponder;
    updateDisplayedText();
    emit changed();
}

void ShortcutRecorderViewModel::updateDisplayedText()
{
    if (keyCombo_) {
        displayedText_ = combinationText();
        isTextDisplayedDimmed_ = false;
    } else if (const QString held = modifiersText(); !held.isEmpty()) {
        displayedText_ = held;
        isTextDisplayedDimmed_ = false;
    } else {
        isTextDisplayedDimmed_ = true;
        // With nothing held, a focused recorder lists every modifier name as a hint and an
        // unfocused one shows the placeholder.
        displayedText_ = isFirsResponder_ ? allModifiersText() : placeholder();
    }
    emit changed();
}

QString ShortcutRecorderViewModel::combinationText() const
{
    if (keyCombo_)
        return KeyTransformer::combinationText(keyCombo_->modifiers, quint16(keyCombo_->keyCode));
    return KeyTransformer::modifiersText(inputModifiers_);
}

QString ShortcutRecorderViewModel::modifiersText() const
{
    return KeyTransformer::modifiersText(inputModifiers_);
}

bool ShortcutRecorderViewModel::isAcceptableCombination(qint64 keyCode, qint64 modifierFlags)
{
    if (modifierFlags & (KeyCombo::commandFlag | KeyCombo::optionFlag | KeyCombo::controlFlag))
        return true;
    return std::find(kFunctionKeys.begin(), kFunctionKeys.end(), keyCode) != kFunctionKeys.end();
}

bool ShortcutRecorderViewModel::handleKeyDown(qint64 keyCode, qint64 modifierFlags)
{
    // A modifier must have been seen through handleFlagsChanged during this recording; the key's
    // own flags are checked next.
    if (!isRecording_ || inputModifiers_ == 0)
        return false;
    // A stale modifier, Caps Lock or Shift alone would make a plain key a global grab.
    if (!isAcceptableCombination(keyCode, modifierFlags))
        return false;
    keyCombo_ = KeyCombo{keyCode, modifierFlags};
    updateDisplayedText();
    isClearButtonVisible_ = true;
    inputModifiers_ = 0;
    multiModifiers_ = false;
    ShortcutRecorderStorageModel::save(identifier_, keyCombo_);
    emit changed();
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidEndRecording));
    return true;
}

bool ShortcutRecorderViewModel::handleFlagsChanged(qint64 flags)
{
    if (!isRecording_) {
        inputModifiers_ = 0;
        return false;
    }
    inputModifiers_ = flags;
    isTextDisplayedDimmed_ = false;
    updateDisplayedText();
    const int held = int(std::popcount(quint64(flags & kDeviceIndependentModifiers)));
    // Command then Shift down: counts 1 (false), then 2 (true, multi set). Shift up: 1 with multi
    // set (true, cleared). Command up: 0 (true). Because multiModifiers_ starts true, the first
    // lone modifier after construction is also taken.
    if (held >= 2) {
        multiModifiers_ = true;
        return true;
    }
    if (multiModifiers_ || held == 0) {
        multiModifiers_ = false;
        return true;
    }
    return false;
}

void ShortcutRecorderViewModel::clear()
{
    // Removing through storage also unregisters any hot key this process holds for the identifier.
    ShortcutRecorderStorageModel::remove(identifier_);
    keyCombo_.reset();
    updateDisplayedText();
    isClearButtonVisible_ = false;
    emit changed();
    // The program that holds the key hears of it as of a new recording, and lets the key go.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidClear));
}
