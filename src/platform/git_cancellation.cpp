/*
 * Holds a cancelled flag and the running children under one mutex, so a child is either in the
 * list when cancel() takes it or refused by adopt().
 */
#include "platform/git_cancellation.h"

#include <algorithm>

#include "platform/child_process.h"

namespace vantry {

void GitCancellation::cancel() {
    std::vector<std::shared_ptr<ChildProcess>> running;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // Taken out under the lock but stopped after it, so release() need not wait for the stops.
        running.swap(running_);
    }
    // Returns at once: the runner waiting for each child sees it end.
    for (const auto& child : running) child->stop();
}

bool GitCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool GitCancellation::adopt(const std::shared_ptr<ChildProcess>& child) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    running_.push_back(child);
    return true;
}

void GitCancellation::release(const std::shared_ptr<ChildProcess>& child) {
    std::lock_guard lock(mutex_);
    std::erase(running_, child);
}

}  // namespace vantry
