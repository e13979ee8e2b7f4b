#include "settings/ui/KeyView.h"

#include "platform/NotificationCenter.h"
#include "settings/KeyCombo.h"
#include "settings/SettingsNotifications.h"
#include "settings/ShortcutRecorderViewModel.h"
#include "settings/VirtualKeyCodes.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace {

// X's Caps Lock bit in a key event's native modifier state.
constexpr quint32 kXLockMask = 0x2;

// Qt keys of synthetic events by the evdev code of their place on a US keyboard.
constexpr std::pair<int, quint32> kQtKeys[] = {
    {Qt::Key_Escape, 1},     {Qt::Key_1, 2},          {Qt::Key_2, 3},           {Qt::Key_3, 4},
    {Qt::Key_4, 5},          {Qt::Key_5, 6},          {Qt::Key_6, 7},           {Qt::Key_7, 8},
    {Qt::Key_8, 9},          {Qt::Key_9, 10},         {Qt::Key_0, 11},          {Qt::Key_Minus, 12},
    {Qt::Key_Equal, 13},     {Qt::Key_Backspace, 14}, {Qt::Key_Tab, 15},        {Qt::Key_Backtab, 15},
    {Qt::Key_Q, 16},         {Qt::Key_W, 17},         {Qt::Key_E, 18},          {Qt::Key_R, 19},
    {Qt::Key_T, 20},         {Qt::Key_Y, 21},         {Qt::Key_U, 22},          {Qt::Key_I, 23},
    {Qt::Key_O, 24},         {Qt::Key_P, 25},         {Qt::Key_BracketLeft, 26}, {Qt::Key_BracketRight, 27},
    {Qt::Key_Return, 28},    {Qt::Key_A, 30},         {Qt::Key_S, 31},          {Qt::Key_D, 32},
    {Qt::Key_F, 33},         {Qt::Key_G, 34},         {Qt::Key_H, 35},          {Qt::Key_J, 36},
    {Qt::Key_K, 37},         {Qt::Key_L, 38},         {Qt::Key_Semicolon, 39},  {Qt::Key_Apostrophe, 40},
    {Qt::Key_QuoteLeft, 41}, {Qt::Key_Backslash, 43}, {Qt::Key_Z, 44},          {Qt::Key_X, 45},
    {Qt::Key_C, 46},         {Qt::Key_V, 47},         {Qt::Key_B, 48},          {Qt::Key_N, 49},
    {Qt::Key_M, 50},         {Qt::Key_Comma, 51},     {Qt::Key_Period, 52},     {Qt::Key_Slash, 53},
    {Qt::Key_Space, 57},     {Qt::Key_F1, 59},        {Qt::Key_F2, 60},         {Qt::Key_F3, 61},
    {Qt::Key_F4, 62},        {Qt::Key_F5, 63},        {Qt::Key_F6, 64},         {Qt::Key_F7, 65},
    {Qt::Key_F8, 66},        {Qt::Key_F9, 67},        {Qt::Key_F10, 68},        {Qt::Key_F11, 87},
    {Qt::Key_F12, 88},       {Qt::Key_Enter, 96},     {Qt::Key_Home, 102},      {Qt::Key_Up, 103},
    {Qt::Key_PageUp, 104},   {Qt::Key_Left, 105},     {Qt::Key_Right, 106},     {Qt::Key_End, 107},
    {Qt::Key_Down, 108},     {Qt::Key_PageDown, 109}, {Qt::Key_Insert, 110},    {Qt::Key_Delete, 111},
    {Qt::Key_F13, 183},      {Qt::Key_F14, 184},      {Qt::Key_F15, 185},       {Qt::Key_F16, 186},
    {Qt::Key_F17, 187},      {Qt::Key_F18, 188},      {Qt::Key_F19, 189},       {Qt::Key_F20, 190},
};

// The flag a modifier key holds; 0 for other keys. Caps Lock is handled on its own.
qint64 modifierKeyFlag(int key)
{
    switch (key) {
    case Qt::Key_Shift: return KeyCombo::shiftFlag;
    case Qt::Key_Control: return KeyCombo::commandFlag;
    case Qt::Key_Alt: return KeyCombo::optionFlag;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return KeyCombo::controlFlag;
    default: return 0;
    }
}

// For a screen reader the field is a button: pressing it starts a recording, as a click does.
class AccessibleKeyView : public QAccessibleWidget {
public:
    explicit AccessibleKeyView(QWidget* view) : QAccessibleWidget(view, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            widget()->setFocus(Qt::OtherFocusReason);
    }
};

QAccessibleInterface* accessibleKeyView(const QString& className, QObject* object)
{
    if (className == QLatin1String("KeyView") && object->isWidgetType())
        return new AccessibleKeyView(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

KeyView::KeyView(ShortcutRecorderViewModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleKeyView);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Any window of the program gaining or losing the focus ends a recording.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { resign(); });
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(SettingsNotifications::kShortcutRecorderModelDidEndRecording), this,
        [this](const platform::Notification&) { resign(); });
}

std::optional<qint64> KeyView::virtualKeyCode(const QKeyEvent* event)
{
    if (event->nativeScanCode() != 0) {
        if (const std::optional<qint64> code = VirtualKeyCodes::virtualKeyCodeOfXKeycode(event->nativeScanCode()))
            return code;
    }
    for (const auto& [key, evdev] : kQtKeys) {
        if (key == event->key())
            return VirtualKeyCodes::virtualKeyCode(evdev);
    }
    return std::nullopt;
}

qint64 KeyView::modifierFlags(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    qint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyCombo::shiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyCombo::commandFlag;
    if (modifiers & Qt::AltModifier)
        flags |= KeyCombo::optionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyCombo::controlFlag;
    if (event->nativeModifiers() & kXLockMask)
        flags |= ShortcutRecorderViewModel::capsLockFlag;
    return flags;
}

bool KeyView::event(QEvent* event)
{
    if (model_ && model_->isRecording()) {
        // Shortcuts of the window or the program (Ctrl+Q, Ctrl+W) would fire instead of being
        // recorded, and Tab would move the focus on.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                keyPressEvent(static_cast<QKeyEvent*>(event));
                return true;
            }
        }
    }
    return QWidget::event(event);
}

bool KeyView::handleModifierKey(QKeyEvent* event, bool pressed)
{
    const int key = event->key();
    qint64 flags = modifierFlags(event);
    if (key == Qt::Key_CapsLock) {
        // The native state is the one before this key: a press turns the lock over.
        if (pressed)
            flags ^= ShortcutRecorderViewModel::capsLockFlag;
    } else if (const qint64 flag = modifierKeyFlag(key)) {
        // Whether the event's own modifiers already count its key differs between sources.
        flags = pressed ? (flags | flag) : (flags & ~flag);
    } else {
        return false;
    }
    if (event->isAutoRepeat())
        return true;
    if (!model_ || !model_->handleFlagsChanged(flags))
        event->ignore();
    return true;
}

void KeyView::keyPressEvent(QKeyEvent* event)
{
    if (handleModifierKey(event, true))
        return;
    const std::optional<qint64> code = virtualKeyCode(event);
    if (model_ && code && model_->handleKeyDown(*code, modifierFlags(event)))
        return;
    if (event->key() == Qt::Key_Escape && hasFocus()) {
        // Escape that was not recorded cancels the recording.
        resign();
        return;
    }
    // A declined key goes nowhere else while recording: passed to the window, Tab or an arrow
    // would move the focus and Return would press a default button.
    if (!model_ || !model_->isRecording())
        event->ignore();
}

void KeyView::keyReleaseEvent(QKeyEvent* event)
{
    if (!handleModifierKey(event, false))
        event->ignore();
}

void KeyView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (model_)
        model_->setFirstResponder(true);
}

void KeyView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (model_)
        model_->setFirstResponder(false);
    // A window that lost activation keeps its focus widget: it would record again on return.
    if (event->reason() == Qt::ActiveWindowFocusReason)
        resign();
}

void KeyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { resign(); });
}

void KeyView::resign()
{
    if (window() && window()->focusWidget() == this)
        clearFocus();
}
