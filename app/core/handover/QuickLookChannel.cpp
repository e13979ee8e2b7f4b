/*
 * Formats and parses the lines on the helper's standard-input pipe. The main application writes
 * one hello line carrying the Base64 key and its bus name, then one encoded URL per line. On the
 * other side, raw pipe reads go into a LineReader, whole lines are taken out, and the first is
 * parsed as the hello and each later one as a URL. Every message ends in a newline, the only
 * separator LineReader knows.
 */
#include "app/core/handover/QuickLookChannel.h"

#include "platform/SealedBox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isBusName(const QString& name)
{
    // Allows 1 to 255 letters, digits, underscores, dots, colons and hyphens, which covers unique
    // names such as ":1.42" as well as well-known names.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:\\-]{1,255}$"));
    return pattern.match(name).hasMatch();
}

}  // namespace

QByteArray QuickLookChannel::helloMessage(const QByteArray& key, const QString& sender)
{
    // Compact JSON and Base64 contain no newline, so the hello stays a single line.
    const QJsonObject object{{"key", QString::fromLatin1(key.toBase64())}, {"sender", sender}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray QuickLookChannel::urlMessage(const QUrl& url)
{
    return url.toEncoded() + '\n';
}

std::optional<QuickLookChannel::Hello> QuickLookChannel::parseHello(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Exactly two members: any extra field makes the whole hello invalid.
    if (object.size() != 2 || !object.value("key").isString() || !object.value("sender").isString())
        return std::nullopt;
    // Malformed Base64 fails outright instead of yielding a partial key; the decoded size must
    // then equal kKeySize.
    const auto key = QByteArray::fromBase64Encoding(object.value("key").toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    const QString sender = object.value("sender").toString();
    if (!key || key.decoded.size() != platform::SealedBox::kKeySize || !isBusName(sender))
        return std::nullopt;
    return Hello{key.decoded, sender};
}

std::optional<QUrl> QuickLookChannel::parseUrl(const QByteArray& line)
{
    // Strict parsing rejects malformed percent-encoding instead of repairing it; an empty line
    // gives an empty URL, which is also rejected.
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

bool QuickLookChannel::LineReader::append(const QByteArray& bytes)
{
    buffer_ += bytes;
    // Measures the unfinished tail: for "abc\nde", end is 3 and open is 6 - 3 - 1 = 2. With no
    // newline, the whole buffer counts.
    const qsizetype end = buffer_.lastIndexOf('\n');
    const qsizetype open = end < 0 ? buffer_.size() : buffer_.size() - end - 1;
    if (open > kMaximumLineLength)
        return false;
    // Whole lines are checked as they are taken.
    qsizetype start = 0;
    // Rechecks every complete line still in the buffer, including those from earlier appends not
    // yet taken, so a 4097-byte line fails even after its newline arrives. Returning false leaves
    // the bytes in the buffer.
    for (qsizetype next = buffer_.indexOf('\n'); next >= 0; next = buffer_.indexOf('\n', start)) {
        if (next - start > kMaximumLineLength)
            return false;
        start = next + 1;
    }
    return true;
}

std::optional<QByteArray> QuickLookChannel::LineReader::takeLine()
{
    const qsizetype end = buffer_.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = buffer_.left(end);
    // Removes the line and its terminator so the next call starts at the following line. A
    // carriage return before the newline stays in the line.
    buffer_.remove(0, end + 1);
    return line;
}
