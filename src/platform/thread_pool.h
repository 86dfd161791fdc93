#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantry {

// A small shared pool for blocking work (git, npm, file scans, HTTP). Results go back to
// the main thread through MainQueue::post.
class ThreadPool {
  public:
    using Work = std::function<void()>;

    explicit ThreadPool(unsigned workerCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool.
    static ThreadPool& shared();

    void run(Work work);

  private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vantry
