// The shortcut recorder in real windows, driven with QTest keys: what it shows idle and while
// recording, which presses it records, what ends a recording, and that the program's own
// shortcuts do not fire while it records.

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/KeyCombo.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/ShortcutRecorderModelNotifier.h"
#include "settings/ShortcutRecorderStorageModel.h"
#include "settings/ShortcutRecorderViewModel.h"
#include "settings/ui/ClearButton.h"
#include "settings/ui/KQShortcutRecorder.h"
#include "settings/ui/KeyView.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Builds bare windows holding KQShortcutRecorder widgets and a QLineEdit, and drives them with
// QTest mouse and key events, hand-built QKeyEvents and, in one test, real X key events sent
// through xdotool. Every recorder is built with the kQuickSearch key, so all of them share one
// stored combination in UserDefaults, which the tests read back through stored(). The fixture
// turns off hot-key registration and counts the end-of-recording and clear notifications on the
// default NotificationCenter. Tests start a recording with a click and then press the modifiers
// before the key, because a key with no prior modifier change is declined.
const QString kId = SettingsKeys::kQuickSearch;
// Shown by an idle recorder when nothing is stored.
const QString kPlaceholder = "Record shortcut";
// Shown, dimmed, by a recording while no modifier is held.
const QString kAllModifiers = "Shift Ctrl Alt Super";
// What Ctrl+Shift+K must record: Ctrl is stored as commandFlag.
const KeyCombo kCommandShiftK{40, KeyCombo::commandFlag | KeyCombo::shiftFlag};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // A fresh config folder per test, set before UserDefaults is used.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Recording only: the key grab belongs to the program that listens for it.
        ShortcutRecorderStorageModel::setRegistersHotKeys(false);
        // Gives the shared notifier the same UserDefaults instance that stored() reads.
        ShortcutRecorderModelNotifier::shared().setUserDefaults(&platform::UserDefaults::shared());
        // Removed because the shared suite can still hold a value from an earlier test in the
        // process.
        platform::UserDefaults::shared().removeObject(kId);
        // Both observers are tied to context, a fixture member, and increment counters that every
        // test starts at zero.
        platform::NotificationCenter::defaultCenter().addObserver(
            SettingsNotifications::kShortcutRecorderModelDidEndRecording, &context,
            [this](const platform::Notification&) { ++endNotifications; });
        platform::NotificationCenter::defaultCenter().addObserver(
            SettingsNotifications::kShortcutRecorderModelDidClear, &context,
            [this](const platform::Notification&) { ++clearNotifications; });
    }

    // A window with `count` recorders and a text field, shown, active, its recorders idle.
    std::vector<KQShortcutRecorder*> showWindow(int count = 1)
    {
        // Replacing window deletes the earlier window and its recorders, so pointers from an
        // earlier call must not be used afterwards.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        std::vector<KQShortcutRecorder*> recorders;
        for (int i = 0; i < count; ++i) {
            recorders.push_back(new KQShortcutRecorder(kId, window.get()));
            layout->addWidget(recorders.back());
        }
        // The field gives the focus somewhere to go and receives keys sent outside a recording.
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        window->show();
        window->activateWindow();
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        spinFor(50);
        return recorders;
    }

    static void startRecording(KQShortcutRecorder* recorder)
    {
        QTest::mouseClick(recorder->keyView(), Qt::LeftButton, {}, QPoint(20, 12));
        // Recording can start after the click, so the model is polled. A fatal failure here
        // returns only from this helper.
        ASSERT_TRUE(waitUntil([&] { return recorder->model()->isRecording(); }, 15000));
    }

    // Ctrl (Command) and Shift held, in the order a person presses them.
    static void holdCommandShift(QWidget* target)
    {
        QTest::keyPress(target, Qt::Key_Control);
        // Each press carries the modifiers already down, so Shift's event arrives with
        // ControlModifier set.
        QTest::keyPress(target, Qt::Key_Shift, Qt::ControlModifier);
    }

    static std::optional<KeyCombo> stored()
    {
        const std::optional<QByteArray> json = platform::UserDefaults::shared().data(kId);
        // An absent key gives nullopt; otherwise the stored JSON is decoded.
        return json ? KeyCombo::fromJson(*json) : std::nullopt;
    }

    QTemporaryDir config;
    QObject context;
    int endNotifications = 0;
    int clearNotifications = 0;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
};

TEST_F(ShortcutRecorderTest, IdleAndRecordingTexts)
{
    KQShortcutRecorder* recorder = showWindow().front();
    ShortcutRecorderViewModel* model = recorder->model();
    EXPECT_EQ(recorder->size(), QSize(200, 24));
    EXPECT_FALSE(model->isRecording()) << "a newly shown recorder is idle";
    EXPECT_EQ(model->displayedText(), kPlaceholder);
    EXPECT_TRUE(model->isTextDisplayedDimmed());
    EXPECT_FALSE(recorder->clearButton()->isVisible());

    startRecording(recorder);
    EXPECT_TRUE(model->isFirsResponder());
    EXPECT_EQ(model->displayedText(), kAllModifiers);
    EXPECT_TRUE(model->isTextDisplayedDimmed());

    // With a stored combination, a new recorder shows it, and keeps showing it while recording.
    ShortcutRecorderStorageModel::save(kId, kCommandShiftK);
    KQShortcutRecorder* set = showWindow().front();
    EXPECT_EQ(set->model()->displayedText(), QString("Shift+Ctrl+K"));
    EXPECT_FALSE(set->model()->isTextDisplayedDimmed());
    EXPECT_TRUE(set->clearButton()->isVisible());
    startRecording(set);
    // Holding Alt while a combination is stored leaves the stored text in place instead of showing
    // the held modifier.
    QTest::keyPress(set->keyView(), Qt::Key_Alt);
    EXPECT_EQ(set->model()->displayedText(), QString("Shift+Ctrl+K"));
}

TEST_F(ShortcutRecorderTest, CommandShiftKIsRecordedStoredAndEndsTheRecording)
{
    KQShortcutRecorder* recorder = showWindow().front();
    ShortcutRecorderViewModel* model = recorder->model();
    startRecording(recorder);
    holdCommandShift(recorder->keyView());
    // Held modifiers are listed Shift before Ctrl and shown undimmed, before any key arrives.
    EXPECT_EQ(model->displayedText(), QString("Shift+Ctrl"));
    EXPECT_FALSE(model->isTextDisplayedDimmed());

    // This press completes the combination. It is stored, the recording ends, the key view gives
    // up focus and one end notification is posted.
    QTest::keyClick(recorder->keyView(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model->keyCombo(), kCommandShiftK);
    EXPECT_EQ(model->displayedText(), QString("Shift+Ctrl+K"));
    EXPECT_TRUE(recorder->clearButton()->isVisible());
    EXPECT_EQ(endNotifications, 1);
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(recorder->keyView()->hasFocus());
    EXPECT_EQ(stored(), kCommandShiftK);
}

TEST_F(ShortcutRecorderTest, RealKeyPressesOfTheDisplayAreRecordedByTheirPlace)
{
    // X events carry the key's keycode and the modifiers as the server saw them.
    KQShortcutRecorder* recorder = showWindow().front();
    startRecording(recorder);
    // xdotool sends real X events, so the recorder gets the server's keycode and modifier state.
    // execute blocks until xdotool exits.
    QProcess::execute("xdotool", {"keydown", "ctrl", "keydown", "shift"});
    EXPECT_TRUE(waitUntil([&] { return recorder->model()->displayedText() == QString("Shift+Ctrl"); }, 15000))
        << recorder->model()->displayedText().toStdString();
    // k goes down while both modifiers are still held. They are released only afterwards.
    QProcess::execute("xdotool", {"key", "k", "keyup", "shift", "keyup", "ctrl"});
    ASSERT_TRUE(waitUntil([&] { return !recorder->model()->isRecording(); }, 15000));
    EXPECT_EQ(recorder->model()->keyCombo(), kCommandShiftK);
    EXPECT_EQ(recorder->model()->displayedText(), QString("Shift+Ctrl+K"));

    // Caps Lock is a held flag from the server's own state, and alone no modifier.
    startRecording(recorder);
    // Cleared after recording starts, so the nullopt check below shows whether the j press stored
    // anything.
    platform::UserDefaults::shared().removeObject(kId);
    // Turns Caps Lock on at the server. The last line turns it off again, so later tests do not
    // start locked.
    QProcess::execute("xdotool", {"key", "Caps_Lock"});
    spinFor(200);
    QProcess::execute("xdotool", {"key", "j"});
    spinFor(200);
    // With only Caps Lock active, j is declined and the recording continues.
    EXPECT_TRUE(recorder->model()->isRecording());
    EXPECT_EQ(stored(), std::nullopt);
    QProcess::execute("xdotool", {"keydown", "alt", "key", "j", "keyup", "alt"});
    ASSERT_TRUE(waitUntil([&] { return !recorder->model()->isRecording(); }, 15000));
    const std::optional<KeyCombo> recorded = stored();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->keyCode, 38);
    // Alt is stored as optionFlag. capsLockFlag is masked off here and checked separately on the
    // next line.
    EXPECT_EQ(recorded->modifiers & ~ShortcutRecorderViewModel::capsLockFlag, KeyCombo::optionFlag);
    EXPECT_TRUE(recorded->modifiers & ShortcutRecorderViewModel::capsLockFlag) << "Caps Lock is on";
    QProcess::execute("xdotool", {"key", "Caps_Lock"});
}

TEST_F(ShortcutRecorderTest, KeysWithoutARealModifierAreDeclined)
{
    struct Row {
        const char* name;
        // hold sends any modifier presses; key and modifiers form the single event under test;
        // recorded is the expected result, with nullopt meaning declined.
        std::function<void(QWidget*)> hold;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<KeyCombo> recorded;
    };
    // Shift alone is not enough for a letter but is for F5. Alt makes Escape recordable. Meta is
    // stored as controlFlag.
    const std::vector<Row> rows = {
        {"a key before any modifier change", [](QWidget*) {}, Qt::Key_K, Qt::ControlModifier, std::nullopt},
        {"Caps Lock only", [](QWidget* w) { QTest::keyPress(w, Qt::Key_CapsLock); }, Qt::Key_K, {}, std::nullopt},
        {"Shift only", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Shift); }, Qt::Key_K, Qt::ShiftModifier,
         std::nullopt},
        {"Shift and a function key", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Shift); }, Qt::Key_F5,
         Qt::ShiftModifier, KeyCombo{96, KeyCombo::shiftFlag}},
        {"Option and Escape", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Alt); }, Qt::Key_Escape, Qt::AltModifier,
         KeyCombo{53, KeyCombo::optionFlag}},
        {"Control (Super) and a key", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Meta); }, Qt::Key_K,
         Qt::MetaModifier, KeyCombo{40, KeyCombo::controlFlag}},
    };
    for (const Row& row : rows) {
        // A fresh window for each row, because an accepted row's recorder has already stopped
        // recording.
        KQShortcutRecorder* recorder = showWindow().front();
        platform::UserDefaults::shared().removeObject(kId);
        startRecording(recorder);
        row.hold(recorder->keyView());
        // QTest would press the modifier keys first: the key's event alone is what is tested.
        QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers);
        QApplication::sendEvent(recorder->keyView(), &press);
        EXPECT_EQ(recorder->model()->keyCombo(), row.recorded) << row.name;
        EXPECT_EQ(stored(), row.recorded) << row.name;
        EXPECT_EQ(recorder->model()->isRecording(), !row.recorded) << row.name << ": declined keys go on recording";
    }
}

TEST_F(ShortcutRecorderTest, AStaleModifierMakesNoPlainKeyAShortcut)
{
    KQShortcutRecorder* recorder = showWindow().front();
    startRecording(recorder);
    // The recording ends while Ctrl is still held: the release goes elsewhere.
    QTest::keyPress(recorder->keyView(), Qt::Key_Control);
    // Moving the focus to the field ends the recording while Ctrl is still down, so the recorder
    // never sees the release sent to the field.
    field->setFocus();
    ASSERT_FALSE(recorder->model()->isRecording());
    QTest::keyRelease(field, Qt::Key_Control);

    startRecording(recorder);
    EXPECT_EQ(recorder->model()->displayedText(), QString("Ctrl")) << "the held modifier is remembered";
    // The event carries no modifiers, although Ctrl is remembered as held, and the recorder
    // declines it.
    QTest::keyClick(recorder->keyView(), Qt::Key_K);
    EXPECT_EQ(recorder->model()->keyCombo(), std::nullopt) << "K alone would take K from every program";
    EXPECT_TRUE(recorder->model()->isRecording());
    QTest::keyClick(recorder->keyView(), Qt::Key_F5);
    // F5 is accepted with modifiers 0, so the text is the key name alone.
    EXPECT_EQ(recorder->model()->keyCombo(), (KeyCombo{96, 0})) << "a function key may stand alone";
    EXPECT_EQ(recorder->model()->displayedText(), "F5") << "no modifier, no separator";
}

TEST_F(ShortcutRecorderTest, EscapeEndsTheRecordingKeepingTheCombination)
{
    ShortcutRecorderStorageModel::save(kId, kCommandShiftK);
    KQShortcutRecorder* recorder = showWindow().front();
    startRecording(recorder);
    // Escape with nothing held cancels. Unlike a completed recording, the stored combination stays
    // and no end notification is posted.
    QTest::keyClick(recorder->keyView(), Qt::Key_Escape);
    EXPECT_FALSE(recorder->model()->isRecording());
    EXPECT_EQ(recorder->model()->keyCombo(), kCommandShiftK);
    EXPECT_EQ(stored(), kCommandShiftK);
    EXPECT_EQ(endNotifications, 0);
}

TEST_F(ShortcutRecorderTest, ClearingDeletesTheCombinationAndLeavesRecordingAsItWas)
{
    // Runs once idle and once recording. Each pass saves the combination again and builds a new
    // window.
    for (const bool recording : {false, true}) {
        ShortcutRecorderStorageModel::save(kId, kCommandShiftK);
        KQShortcutRecorder* recorder = showWindow().front();
        if (recording)
            startRecording(recorder);
        QTest::mouseClick(recorder->clearButton(), Qt::LeftButton);
        EXPECT_EQ(stored(), std::nullopt) << recording;
        EXPECT_EQ(recorder->model()->keyCombo(), std::nullopt) << recording;
        EXPECT_EQ(recorder->model()->isRecording(), recording);
        // A cleared recorder shows the dimmed all-modifiers text while recording and the
        // placeholder while idle.
        EXPECT_EQ(recorder->model()->displayedText(), recording ? kAllModifiers : kPlaceholder);
        EXPECT_TRUE(recorder->model()->isTextDisplayedDimmed());
        EXPECT_FALSE(recorder->clearButton()->isVisible());
    }
    EXPECT_EQ(endNotifications, 0) << "no recording ends";
    EXPECT_EQ(clearNotifications, 2) << "the program holding the key hears of each";
}

TEST_F(ShortcutRecorderTest, WhatEndsARecording)
{
    // Another window of the program becoming active.
    KQShortcutRecorder* recorder = showWindow().front();
    startRecording(recorder);
    // A second top-level window of the same program takes activation away from the recorder's
    // window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitUntil([&] { return !recorder->model()->isRecording(); }, 15000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    spinFor(50);
    EXPECT_FALSE(recorder->model()->isRecording()) << "coming back does not record again";

    // A combination stored by any recorder ends every recording.
    const std::vector<KQShortcutRecorder*> pair = showWindow(2);
    startRecording(pair[1]);
    // Posting the notification by hand stops pair[1] without any key press.
    platform::NotificationCenter::defaultCenter().post(SettingsNotifications::kShortcutRecorderModelDidEndRecording);
    EXPECT_FALSE(pair[1]->model()->isRecording());
    startRecording(pair[0]);
    holdCommandShift(pair[0]->keyView());
    QTest::keyClick(pair[0]->keyView(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(pair[0]->model()->isRecording());
    EXPECT_FALSE(pair[1]->model()->isRecording());
    // When the recording ends, the key view's focus is released rather than passed on to the
    // field.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(ShortcutRecorderTest, ProgramShortcutsDoNotFireWhileRecording)
{
    KQShortcutRecorder* recorder = showWindow().front();
    int quits = 0;
    // An application-wide Quit action. The first key click on the field proves that Ctrl+Q
    // triggers it here.
    auto* quit = new QAction(window.get());
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    window->addAction(quit);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(quits, 1) << "the shortcut works outside a recording";

    startRecording(recorder);
    // Ctrl is pressed first, because a key with no prior modifier change is declined.
    QTest::keyPress(recorder->keyView(), Qt::Key_Control);
    QTest::keyClick(recorder->keyView(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // Ctrl+Q is recorded as a Command combination instead of triggering the action.
    EXPECT_EQ(recorder->model()->keyCombo(), (KeyCombo{12, KeyCombo::commandFlag}));

    startRecording(recorder);
    // During a recording Tab is taken as a key, not as focus navigation.
    QTest::keyClick(recorder->keyView(), Qt::Key_Tab);
    EXPECT_TRUE(recorder->keyView()->hasFocus()) << "Tab does not move the focus away";
}

}  // namespace
