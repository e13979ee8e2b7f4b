#pragma once
// The helper's private channel: the pipe to its standard input, written only by the main
// application that started it. Messages are lines of UTF-8. The first names the per-launch key
// of the sealed record and the main application's bus connection, the only sender whose
// notifications the helper obeys; every later line is a URL for the helper to open. The key
// never touches the disk, the command line or the environment. The helper answers once, on its
// standard output, when it hears the main application's notifications.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

class QuickLookChannel {
public:
    // Longer lines are malformed: the reader keeps no unbounded buffer.
    static constexpr qsizetype kMaximumLineLength = 4096;

    struct Hello {
        QByteArray key;  // 32 bytes
        QString sender;  // a bus name
    };

    static QByteArray helloMessage(const QByteArray& key, const QString& sender);
    static QByteArray urlMessage(const QUrl& url);
    // Absent unless the line is exactly a JSON object with a Base64 key of 32 bytes and a
    // bus name.
    static std::optional<Hello> parseHello(const QByteArray& line);
    // Absent for a line that is not a valid URL.
    static std::optional<QUrl> parseUrl(const QByteArray& line);

    // Collects the bytes read from the pipe and splits them into lines.
    class LineReader {
    public:
        // False once the line being read has grown past the limit.
        bool append(const QByteArray& bytes);
        // The next whole line, without its terminator.
        std::optional<QByteArray> takeLine();

    private:
        QByteArray buffer_;
    };
};
