#pragma once
// The process-wide named-notification hub the models talk through. Posting runs the
// observers' blocks synchronously on the posting thread, except for observers that asked
// for the main thread: those are queued there (or run at once when the post is already on
// the main thread).
//
// Lifetime guarantee: once removeObserver() has returned, or once the context's QObject
// destructor has announced its destruction, the block is never started again, and a call
// of it that was running on another thread at that moment has returned (a block removing
// its own observer from inside the call does not wait for itself). QObject announces
// destruction only after the subclass part is gone, so a context whose block reads the
// subclass's members from other threads removes its observer in its own destructor. As
// removal waits for calls in flight, a block must not itself wait for the thread that
// removes its observer.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <QHash>
#include <unordered_map>

namespace platform {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    enum class Delivery { PostingThread, MainThread };
    using Token = quint64;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;
    ~NotificationCenter();

    static NotificationCenter& defaultCenter();

    // Observers run in the order they were added.
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    // A null context keeps the observer until removeObserver().
    Token addObserver(const QString& name, QObject* context, std::function<void(const Notification&)> block,
                      Delivery delivery = Delivery::PostingThread);
    void removeObserver(Token token);

    // Observers currently registered for `name`.
    int observerCount(const QString& name) const;

    struct Observer;

private:
    mutable std::shared_mutex mutex_;
    QHash<QString, std::map<Token, std::shared_ptr<Observer>>> byName_;
    std::unordered_map<Token, std::shared_ptr<Observer>> byToken_;
    Token nextToken_ = 1;
};

}  // namespace platform
