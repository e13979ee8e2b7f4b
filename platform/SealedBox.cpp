/*
 * Seals and opens messages with AES-256-GCM in one buffer. seal writes a fresh random nonce at the
 * front, encrypts straight into the bytes after it and appends the tag; open reads the same three
 * parts back by position. Each call builds its own OpenSSL context, which the unique_ptr frees on
 * every return path.
 */
#include "platform/SealedBox.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace platform {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

}  // namespace

QByteArray SealedBox::makeKey()
{
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(bytes(key), kKeySize) != 1)
        return {};
    return key;
}

std::optional<QByteArray> SealedBox::seal(const QByteArray& plaintext, const QByteArray& key)
{
    if (key.size() != kKeySize)
        return std::nullopt;
    // The box is sized up front, for a 5-byte plaintext 12 + 5 + 16 = 33 bytes, and every later
    // step writes into it in place.
    QByteArray box(kNonceSize + plaintext.size() + kTagSize, '\0');
    unsigned char* nonce = bytes(box);
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return std::nullopt;
    CipherContext context = newContext();
    int length = 0;
    // The nonce length is set between the two init calls: the first picks the cipher, the second
    // takes the key and the nonce.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1)
        return std::nullopt;
    unsigned char* cipher = nonce + kNonceSize;
    // With nothing to encrypt the update is skipped and length stays 0, so the final step and the
    // tag both start at the tag region.
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(context.get(), cipher, &length, bytes(plaintext), int(plaintext.size())) != 1)
        return std::nullopt;
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) != 1)
        return std::nullopt;
    // GCM's final step writes no bytes, so the tag goes right after the ciphertext at cipher +
    // plaintext.size().
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plaintext.size()) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> SealedBox::open(const QByteArray& box, const QByteArray& key)
{
    if (box.size() < kOverhead || key.size() != kKeySize)
        return std::nullopt;
    const qsizetype cipherSize = box.size() - kOverhead;
    const unsigned char* nonce = bytes(box);
    const unsigned char* cipher = nonce + kNonceSize;
    // The tag is the last 16 bytes and the ciphertext lies between nonce and tag: a 33-byte box
    // holds 33 - 28 = 5 bytes.
    QByteArray tag = box.right(kTagSize);
    QByteArray plaintext(cipherSize, '\0');
    CipherContext context = newContext();
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1)
        return std::nullopt;
    if (cipherSize > 0 && EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, cipher, int(cipherSize)) != 1)
        return std::nullopt;
    // The expected tag must be set before the final call, which is where it is checked.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1)
        return std::nullopt;
    int finalLength = 0;
    // Fails when the tag does not authenticate: nothing of the plaintext is given out.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + length, &finalLength) != 1)
        return std::nullopt;
    return plaintext;
}

}  // namespace platform
