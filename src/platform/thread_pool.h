#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cancellation_token.h"

namespace vantry {

// A small shared pool for blocking work (git, npm, file scans, HTTP). Results go back to
// the main thread through MainQueue::post.
//
// Every piece of work has a token. Cancelling it drops the work if it has not started;
// running work sees it through CancellationToken::current(), and a child process that
// runProcess runs for it is ended. Shutting the pool down (its destructor does) drops
// the queued work instead of running it and cancels the running work.
class ThreadPool {
  public:
    using Work = std::function<void()>;

    explicit ThreadPool(unsigned workerCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool.
    static ThreadPool& shared();

    // Queues work and returns its token. With an owner token, the work is also cancelled
    // when the owner's token is. After shutdown the work is dropped at once.
    CancellationToken run(Work work);
    CancellationToken run(Work work, const CancellationToken& owner);

    // Drops the queued work, cancels the running work and waits for it to return. Later
    // work is dropped. Not from one of the pool's own workers.
    void shutdown();

  private:
    struct Task {
        Work work;
        CancellationToken token;
    };

    void workerLoop(std::size_t index);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    // The token of the work each worker runs, for shutdown to cancel.
    std::vector<std::optional<CancellationToken>> running_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vantry
