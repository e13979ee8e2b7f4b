// The undo stacks' rules with self-registering inverses: where a registration goes outside,
// during undo and during redo, one undo's registrations as one step, and the registry's
// first manager.

#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A counter whose changes register their own inverse, as the item operations do.
struct Counter {
    platform::UndoManager& undo;
    int value = 0;

    void add(int amount)
    {
        value += amount;
        undo.registerUndo([this, amount] { add(-amount); });
    }
};

TEST(UndoManagerTest, UndoAndRedoWalkTheStepsOfSelfRegisteringInverses)
{
    platform::UndoManager undo;
    Counter counter{undo};
    int changes = 0;
    QObject::connect(&undo, &platform::UndoManager::changed, [&] { ++changes; });
    counter.add(1);
    counter.add(10);
    EXPECT_EQ(undo.undoCount(), 2);
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.redoCount(), 1) << "the inverse registered during undo is the redo";
    undo.redo();
    EXPECT_EQ(counter.value, 11);
    EXPECT_EQ(undo.undoCount(), 2) << "the inverse registered during redo is an undo again";
    EXPECT_EQ(undo.redoCount(), 0);

    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.redoCount(), 2);
    counter.add(5);
    EXPECT_FALSE(undo.canRedo()) << "a new change outside undo clears redo";
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_GE(changes, 7);

    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value, 0) << "an empty stack does nothing";
    undo.redo();
    undo.redo();
    EXPECT_EQ(counter.value, 5);
}

TEST(UndoManagerTest, OneUndoRegistrationsAreOneStepAndAStepWithoutThemLeavesNone)
{
    platform::UndoManager undo;
    Counter a{undo};
    Counter b{undo};
    // One user step that changes two things: its undo registers two inverses.
    undo.registerUndo([&] {
        a.add(-1);
        b.add(-2);
    });
    undo.undo();
    EXPECT_EQ(a.value, -1);
    EXPECT_EQ(b.value, -2);
    ASSERT_EQ(undo.redoCount(), 1);
    undo.redo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(undo.undoCount(), 1) << "both inverses of the redo are one undo step";
    undo.undo();
    EXPECT_EQ(a.value + b.value, -3);

    // An undo whose items are gone registers nothing: no redo step appears.
    undo.removeAllActions();
    undo.registerUndo([] {});
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, AnUndoStartedDuringAnUndoDoesNothing)
{
    platform::UndoManager undo;
    Counter counter{undo};
    counter.add(1);
    counter.add(2);
    undo.registerUndo([&] { undo.undo(); });
    undo.undo();
    EXPECT_EQ(counter.value, 3);
    EXPECT_EQ(undo.undoCount(), 2);
}

TEST(UndoManagerTest, TheFirstIsTheOldestLivingManager)
{
    EXPECT_EQ(platform::UndoManager::first(), nullptr);
    auto older = std::make_unique<platform::UndoManager>();
    platform::UndoManager newer;
    EXPECT_EQ(platform::UndoManager::first(), older.get());
    older.reset();
    EXPECT_EQ(platform::UndoManager::first(), &newer);
}

}  // namespace
