/*
 * Tests SealedBox: keys are 32 random bytes, and a sealed box carries 28 bytes of overhead (a
 * nonce in front and a tag at the end) around the message. A box opens only with its own key and
 * only when unaltered. Any change to the nonce, ciphertext, tag or length, or a key of the wrong
 * size, gives an empty optional.
 */
#include "platform/SealedBox.h"

#include <gtest/gtest.h>

using platform::SealedBox;

TEST(SealedBoxTest, ABoxIsTheMessagePlusNonceAndTagAndOpensWithItsKey)
{
    const QByteArray key = SealedBox::makeKey();
    ASSERT_EQ(key.size(), 32);
    EXPECT_NE(SealedBox::makeKey(), key);
    for (const QByteArray& message : {QByteArray(), QByteArray("x"), QByteArray(1000, 'a')}) {
        const std::optional<QByteArray> box = SealedBox::seal(message, key);
        ASSERT_TRUE(box);
        // For example, the empty message seals to 28 bytes and "x" seals to 29.
        EXPECT_EQ(box->size(), message.size() + 28);
        EXPECT_EQ(SealedBox::open(*box, key), message);
        // A fresh nonce each time: the same message never seals the same way twice.
        EXPECT_NE(SealedBox::seal(message, key), box);
    }
}

TEST(SealedBoxTest, BoxesThatDoNotAuthenticateAreRefused)
{
    const QByteArray key = SealedBox::makeKey();
    const QByteArray box = *SealedBox::seal("the record", key);
    auto flipped = [&](qsizetype at) {
        QByteArray copy = box;
        copy[at] = char(copy[at] ^ 0x01);
        return copy;
    };
    struct Row {
        const char* name;
        QByteArray box;
        QByteArray key;
    };
    const std::vector<Row> rows = {
        {"another key", box, SealedBox::makeKey()},
        {"a flipped nonce byte", flipped(0), key},
        {"a flipped ciphertext byte", flipped(14), key},
        {"a flipped tag byte", flipped(box.size() - 1), key},
        {"27 bytes", box.left(27), key},
        {"nothing", QByteArray(), key},
        {"a short key", box, key.left(16)},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(SealedBox::open(row.box, row.key)) << row.name;
    // Sealing is refused too, not just opening.
    EXPECT_FALSE(SealedBox::seal("x", key.left(31))) << "a key of the wrong size seals nothing";
}
