#pragma once
// AES-256-GCM sealing of a short message in the combined form: the 12-byte nonce, the
// ciphertext (as long as the plaintext) and the 16-byte tag. Keys and nonces come from the
// system's random source. Any thread.

#include <QByteArray>
#include <optional>

namespace platform {

class SealedBox {
public:
    static constexpr int kKeySize = 32;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
    static constexpr int kOverhead = kNonceSize + kTagSize;

    // A new random key; empty when the random source failed.
    static QByteArray makeKey();
    // Absent when the key is not 32 bytes or the cipher failed.
    static std::optional<QByteArray> seal(const QByteArray& plaintext, const QByteArray& key);
    // Absent for a box shorter than kOverhead (refused before any decryption), a key of the
    // wrong size, or a box that does not authenticate under the key.
    static std::optional<QByteArray> open(const QByteArray& box, const QByteArray& key);
};

}  // namespace platform
