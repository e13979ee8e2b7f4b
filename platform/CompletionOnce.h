#pragma once
// The one guard that keeps a completion to a single run, whichever of the parties racing to
// end a piece of work gets there first (an answer, a cancel on another thread, a timeout).
// OnceFlag is the claim itself; CompletionOnce holds the completion and runs it for the
// first call only. Both are safe from any thread; share a CompletionOnce through a shared_ptr.

#include <atomic>
#include <functional>
#include <utility>

namespace platform {

class OnceFlag {
public:
    // True for the first caller only.
    bool claim() { return !claimed_.exchange(true); }
    bool isClaimed() const { return claimed_.load(); }

private:
    std::atomic<bool> claimed_{false};
};

template <typename... Args>
class CompletionOnce {
public:
    explicit CompletionOnce(std::function<void(Args...)> completion) : completion_(std::move(completion)) {}

    // Runs the completion unless it already ran or was dropped; answers whether this call ran it.
    bool operator()(Args... args)
    {
        if (!flag_.claim())
            return false;
        // Only the claimer touches the completion from here on.
        std::function<void(Args...)> completion = std::move(completion_);
        completion_ = nullptr;
        if (completion)
            completion(std::forward<Args>(args)...);
        return true;
    }

    // Ends it without running the completion (its owner is gone); false when it had already ended.
    bool drop()
    {
        if (!flag_.claim())
            return false;
        completion_ = nullptr;
        return true;
    }

    bool isDone() const { return flag_.isClaimed(); }

private:
    OnceFlag flag_;
    std::function<void(Args...)> completion_;
};

}  // namespace platform
