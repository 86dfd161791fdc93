/*
 * Worker threads take tasks from one queue, each task paired with a child of its owner's token.
 * One mutex guards the queue, the stop flag and the per-worker slots of running tokens; the
 * condition variable wakes sleepers when work arrives or the pool stops. Once shutdown has set the
 * flag, run cancels new work instead of queueing it.
 */
#include "platform/thread_pool.h"

#include <algorithm>

namespace vantry {

ThreadPool::ThreadPool(unsigned workerCount) {
    workerCount = std::max(1u, workerCount);
    // Sized before any thread starts, because each worker writes its own slot by index and a later
    // resize would race with that.
    running_.resize(workerCount);
    for (unsigned i = 0; i < workerCount; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
}

ThreadPool::~ThreadPool() { shutdown(); }

ThreadPool& ThreadPool::shared() {
    // Git fetches and installs block for long stretches; keep a few spare workers.
    static ThreadPool pool(std::max(6u, std::thread::hardware_concurrency()));
    return pool;
}

CancellationToken ThreadPool::run(Work work) { return run(std::move(work), CancellationToken()); }

CancellationToken ThreadPool::run(Work work, const CancellationToken& owner) {
    CancellationToken token = owner.child();
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back({std::move(work), token});
            wake_.notify_one();
            return token;
        }
    }
    token.cancel();
    return token;  // work is dropped here, outside the lock
}

void ThreadPool::shutdown() {
    std::deque<Task> dropped;
    std::vector<CancellationToken> running;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued tasks and running tokens are taken out under the lock but cancelled and destroyed
        // after it, so code reached from there can call run without deadlocking on mutex_.
        dropped.swap(queue_);
        for (const auto& token : running_)
            if (token) running.push_back(*token);
    }
    wake_.notify_all();
    for (auto& task : dropped) task.token.cancel();
    dropped.clear();
    for (auto& token : running) token.cancel();
    for (auto& worker : workers_) {
        if (!worker.joinable()) continue;
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();  // shut down from its own work: it returns by itself
        else
            worker.join();
    }
}

void ThreadPool::workerLoop(std::size_t index) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            running_[index].reset();
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            if (task.token.isCancelled()) continue;  // dropped outside the lock below
            // Recorded under the same lock as the pop, so shutdown finds a task either in queue_
            // or here, not in between.
            running_[index] = task.token;
        }
        const CancellationToken::CurrentScope scope(task.token);
        task.work();
    }
}

}  // namespace vantry
