#pragma once
// A completion that two parties may race to call (a request's answer and a cancel through
// its progress, which may run on another thread): the first call runs it, later ones do
// nothing. Shared by both parties through a shared_ptr.

#include <functional>
#include <mutex>
#include <utility>

template <typename... Args>
class CompletionOnce {
public:
    explicit CompletionOnce(std::function<void(Args...)> completion) : completion_(std::move(completion)) {}

    // Runs the completion unless it already ran; answers whether this call ran it.
    bool operator()(Args... args)
    {
        std::function<void(Args...)> completion;
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return false;
            done_ = true;
            completion = std::move(completion_);
            completion_ = nullptr;
        }
        if (completion)
            completion(std::forward<Args>(args)...);
        return true;
    }

    bool isDone() const
    {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    std::function<void(Args...)> completion_;
};
