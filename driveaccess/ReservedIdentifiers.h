#pragma once
// The Drive identifiers reserved (files.generateIds) for the items one caller creates, or the
// private marks of the kinds Drive reserves none for, kept by that caller across its tries. A
// create whose answer never came may have been made: before it goes again, Drive is asked for
// its identifier or mark, so nothing is made twice.

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>

struct ReservedIdentifiers {
    // Answers reach it on the main thread, a cancel from the thread that cancels.
    std::mutex mutex;
    QMap<QString, QString> byPlaceholder;  // the caller's placeholder to its Drive identifier
    QSet<QString> unanswered;              // creates sent without an answer: Drive may have them
    QStringList spare;                     // reserved and not yet given to a placeholder
    // The last try of a create Drive kept answering as busy: Drive is only asked whether an
    // earlier try made the item, and nothing more is sent.
    bool lookUpOnly = false;
    // Of creates found again by their mark, which Drive's search shows only a while after they
    // are made: how often each was sent, and when its last unanswered try ended.
    QHash<QString, int> sends;
    QHash<QString, std::chrono::steady_clock::time_point> lostAt;

    // The identifier kept for `placeholder`, else the last spare one, kept for it from now on;
    // empty when there is neither. The caller holds the mutex.
    QString keptFor(const QString& placeholder)
    {
        QString identifier = byPlaceholder.value(placeholder);
        if (identifier.isEmpty() && !spare.isEmpty()) {
            identifier = spare.takeLast();
            byPlaceholder.insert(placeholder, identifier);
        }
        return identifier;
    }
};
