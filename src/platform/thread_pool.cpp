#include "platform/thread_pool.h"

#include <algorithm>

namespace vantry {

ThreadPool::ThreadPool(unsigned workerCount) {
    workerCount = std::max(1u, workerCount);
    for (unsigned i = 0; i < workerCount; ++i) workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

ThreadPool& ThreadPool::shared() {
    // Git fetches and installs block for long stretches; keep a few spare workers.
    static ThreadPool pool(std::max(6u, std::thread::hardware_concurrency()));
    return pool;
}

void ThreadPool::run(Work work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadPool::workerLoop() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

}  // namespace vantry
