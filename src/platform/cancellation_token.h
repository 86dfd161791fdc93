#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantry {

// A shared flag that says "this work is no longer wanted". Copies share one flag. Whoever
// hands out work keeps a token and cancels it when the work's owner goes away; the
// schedulers (ThreadPool, SerialQueue, MainQueue::postAfter) drop work whose token is
// cancelled before it starts, and running work can ask current() whether it should stop.
// A child process started with a token is ended when the token is cancelled.
//
// All operations are safe from any thread.
class CancellationToken {
    struct State;

  public:
    // While it lives, a callback registered with onCancel stays registered.
    class Subscription {
      public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

      private:
        friend class CancellationToken;
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    // Marks the running pool or serial-queue work of this thread, for current().
    class CurrentScope {
      public:
        explicit CurrentScope(const CancellationToken& token);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

      private:
        const CancellationToken* previous_;
    };

    // A token nobody has cancelled.
    CancellationToken();

    // Marks the token cancelled and runs each registered callback once, on this thread,
    // outside any lock. Later calls do nothing.
    void cancel() const;
    bool isCancelled() const;

    // Runs callback when the token is cancelled; at once, on this thread, when it already
    // is. The callback must own what it uses: a cancel() under way on another thread may
    // still run it while the subscription goes.
    [[nodiscard]] Subscription onCancel(std::function<void()> callback) const;

    // A token that is cancelled with this one, and may also be cancelled alone.
    CancellationToken child() const;

    // The token of the pool or serial-queue work running on this thread; none elsewhere.
    static std::optional<CancellationToken> current();

  private:
    explicit CancellationToken(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};
}  // namespace vantry
