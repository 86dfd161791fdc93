#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/cancellation_token.h"

namespace vantry {

// One worker thread with a FIFO: work submitted here runs one item at a time, in order.
// Each piece of work has a token, as on ThreadPool. By default the destructor drops the
// queued work, cancels the running one and waits for it to return; a queue whose work
// must complete once it is queued (it carries completions promised to run) finishes the
// queued work instead, then returns.
class SerialQueue {
  public:
    using Work = std::function<void()>;
    enum class OnRelease { dropQueued, finishQueued };

    explicit SerialQueue(OnRelease onRelease = OnRelease::dropQueued);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues work and returns its token: cancelled before it starts, it never runs.
    CancellationToken async(Work work);

    // Runs work on the queue and waits for it. Must not be called from the queue itself.
    void sync(const Work& work);

    bool isCurrent() const;

  private:
    struct Task {
        Work work;
        CancellationToken token;
    };
    // Shared with the worker so that a queue released by its own last closure can let the
    // worker finish on its own.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> queue;
        std::optional<CancellationToken> running;
        bool stopping = false;
        bool finishQueued = false;
    };
    static void workerLoop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread worker_;
};

}  // namespace vantry
