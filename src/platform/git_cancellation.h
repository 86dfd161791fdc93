#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace vantry {

class ChildProcess;

// Ends the git runs of one owner: cancel() stops the git children running under it (their
// whole process group, so a stalled network helper goes too), and every later run under
// it returns at once without starting git. The owner cancels when it goes away; the work
// it queued shares the object. Any thread.
class GitCancellation {
  public:
    void cancel();
    bool isCancelled() const;

    // Used by GitRunner around one child: adopt is false (and the child is left to the
    // caller to stop) when the owner has already cancelled.
    bool adopt(const std::shared_ptr<ChildProcess>& child);
    void release(const std::shared_ptr<ChildProcess>& child);

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<std::shared_ptr<ChildProcess>> running_;
};

}  // namespace vantry
