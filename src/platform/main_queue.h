#pragma once

#include <chrono>
#include <functional>

#include "platform/cancellation_token.h"

namespace vantry {

// The main queue: work handed to the GLib default main context, which the application
// (or a test's main loop) runs. Hand-offs are always queued, also from the main thread,
// and run in call order after the caller's current work.
class MainQueue {
  public:
    using Work = std::function<void()>;

    // Queues work on the main thread. Safe from any thread.
    static void post(Work work);

    // Runs work once on the main thread after a delay, unless the returned token (or the
    // owner token given) is cancelled first. Safe from any thread.
    static CancellationToken postAfter(std::chrono::milliseconds delay, Work work);
    static CancellationToken postAfter(std::chrono::milliseconds delay, Work work,
                                       const CancellationToken& owner);

    // True on the thread that runs the default main context.
    static bool isMainThread();

    // Records the calling thread as the main thread; the application and test main loops
    // call this before running.
    static void adoptCurrentThreadAsMain();
};

}  // namespace vantry
