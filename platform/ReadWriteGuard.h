#pragma once
// A value shared between threads with concurrent reads and exclusive ("barrier") writes:
// reads run at once on the calling thread alongside other reads; a write waits for the
// reads in progress and keeps every other reader and writer out while it runs.

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace platform {

template <class T>
class ReadWriteGuard {
public:
    ReadWriteGuard() = default;
    explicit ReadWriteGuard(T value) : value_(std::move(value)) {}
    ReadWriteGuard(const ReadWriteGuard&) = delete;
    ReadWriteGuard& operator=(const ReadWriteGuard&) = delete;

    // `reader` gets a const reference valid only during the call; copy what must outlive it.
    template <class Reader>
    auto read(Reader&& reader) const {
        std::shared_lock lock(mutex_);
        return std::forward<Reader>(reader)(std::as_const(value_));
    }

    template <class Writer>
    auto write(Writer&& writer) {
        std::unique_lock lock(mutex_);
        return std::forward<Writer>(writer)(value_);
    }

    T snapshot() const {
        std::shared_lock lock(mutex_);
        return value_;
    }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

}  // namespace platform
