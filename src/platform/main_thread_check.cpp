#include "platform/main_thread_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/main_queue.h"

namespace vantry {

void assertMainThread(const char* function, const char* file, int line) {
    if (MainQueue::isMainThread()) return;
    const std::string message = std::string("[Vantry] Main-thread check failed: ") + function +
                                " (" + file + ":" + std::to_string(line) +
                                ") ran off the main thread";
    debugLog(message);
    // Like a failed assert: the reason goes to standard error just before the abort.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

}  // namespace vantry
