#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantry {

// One worker thread with a FIFO: work submitted here runs one item at a time, in order.
// The destructor finishes the queued work, then joins.
class SerialQueue {
  public:
    using Work = std::function<void()>;

    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work);

    // Runs work on the queue and waits for it. Must not be called from the queue itself.
    void sync(const Work& work);

    bool isCurrent() const;

  private:
    // Shared with the worker so that a queue released by its own last closure can let the
    // worker finish on its own.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Work> queue;
        bool stopping = false;
    };
    static void workerLoop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread worker_;
};

}  // namespace vantry
