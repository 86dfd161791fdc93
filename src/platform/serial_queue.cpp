/*
 * Runs closures one after another on a thread that shares its State with the queue object. async()
 * appends under the mutex and wakes the worker, which takes the front task, publishes its token as
 * running and calls it unlocked. The destructor sets stopping and, depending on finishQueued,
 * empties the queue or leaves it for the worker to drain.
 */
#include "platform/serial_queue.h"

#include <future>

namespace vantry {

SerialQueue::SerialQueue(OnRelease onRelease) {
    // Set before the thread starts, and not changed afterwards.
    state_->finishQueued = onRelease == OnRelease::finishQueued;
    worker_ = std::thread([state = state_] { workerLoop(state); });
}

SerialQueue::~SerialQueue() {
    std::deque<Task> dropped;
    std::optional<CancellationToken> running;
    {
        // The worker pops a task and publishes its token under this same mutex, so a task is seen
        // here either in the queue or as running.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        if (!state_->finishQueued) {
            dropped.swap(state_->queue);
            running = state_->running;
        }
    }
    state_->wake.notify_all();
    for (auto& task : dropped) task.token.cancel();
    // Destroying a closure can run foreign code, so it happens without the mutex. It also releases
    // any sync() caller whose work was dropped.
    dropped.clear();
    if (running) running->cancel();
    if (isCurrent()) {
        worker_.detach();  // released from one of its own closures: the worker ends by itself
    } else {
        worker_.join();
    }
}

CancellationToken SerialQueue::async(Work work) {
    CancellationToken token;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back({std::move(work), token});
    }
    state_->wake.notify_one();
    return token;
}

void SerialQueue::sync(const Work& work) {
    // Waiting here for the worker would be waiting for itself, so the work runs at once, ahead of
    // anything queued.
    if (isCurrent()) {
        work();
        return;
    }
    // Owned by the closure, so that dropped work still releases the caller.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    async([&work, done] {
        work();
        done->set_value();
    });
    // Dropped work destroys the promise unset, which also makes the future ready; wait() does not
    // throw for that, whereas get() would. The wait also keeps the work reference valid.
    finished.wait();
}

bool SerialQueue::isCurrent() const { return worker_.get_id() == std::this_thread::get_id(); }

void SerialQueue::workerLoop(const std::shared_ptr<State>& state) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->running.reset();
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            // With finishQueued the loop ends only once the queue is empty; otherwise stopping
            // ends it at once.
            if (state->queue.empty() || (state->stopping && !state->finishQueued)) return;
            task = std::move(state->queue.front());
            state->queue.pop_front();
            if (task.token.isCancelled()) continue;  // dropped outside the lock
            state->running = task.token;
        }
        const CancellationToken::CurrentScope scope(task.token);
        task.work();
    }
}

}  // namespace vantry
