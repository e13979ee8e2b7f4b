/*
 * Converts between the record's text and its sealed bytes, leaving the cryptography to
 * platform::SealedBox. Sealing takes the UTF-8 encoding; opening reverses it.
 */
#include "app/core/handover/Encrypter.h"

#include "platform/SealedBox.h"

#include <QStringDecoder>

std::optional<QByteArray> Encrypter::encrypt(const QString& text, const QByteArray& key)
{
    return platform::SealedBox::seal(text.toUtf8(), key);
}

std::optional<QString> Encrypter::decrypt(const QByteArray& box, const QByteArray& key)
{
    const std::optional<QByteArray> plaintext = platform::SealedBox::open(box, key);
    if (!plaintext)
        return std::nullopt;
    // A stateless decoder checked with hasError rejects invalid UTF-8 instead of turning it into
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*plaintext);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
