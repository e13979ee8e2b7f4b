#pragma once
// Sealing of the hand-over record: the record's UTF-8 text in an AES-256-GCM combined box
// (nonce, ciphertext, tag) under the main application's per-launch key, and opening it again
// in the helper. No state. Any thread.

#include <QByteArray>
#include <QString>
#include <optional>

class Encrypter {
public:
    // Absent when sealing failed (a key that is not 32 bytes).
    static std::optional<QByteArray> encrypt(const QString& text, const QByteArray& key);
    // Absent for a box under 28 bytes, one that does not open under the key, or plaintext
    // that is not UTF-8.
    static std::optional<QString> decrypt(const QByteArray& box, const QByteArray& key);
};
