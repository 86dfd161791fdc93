/*
 * Loads libsoup once and lets callers ask, without triggering the load, whether that has happened.
 */
#include "platform/soup_library.h"

#include <atomic>

#include "platform/main_queue.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

std::atomic<bool> loaded{false};

}  // namespace

const SoupLibrary& SoupLibrary::get() {
    static const SoupLibrary library = [] {
        const auto table =
            VANTRY_LOAD_LATE_LIBRARY(SoupLibrary, VANTRY_SOUP_LIBRARY, VANTRY_SOUP_ENTRY_POINTS);
        // Set inside the initialiser, so a get() that follows a true isLoaded() may still wait
        // briefly for the static to be completed.
        loaded.store(true, std::memory_order_release);
        return table;
    }();
    return library;
}

bool SoupLibrary::isLoaded() { return loaded.load(std::memory_order_acquire); }

void SoupLibrary::whenLoaded(std::function<void()> then) {
    if (isLoaded()) {
        // Posted even when already loaded, so the callback never runs inside this call.
        MainQueue::post(std::move(then));
        return;
    }
    ThreadPool::shared().run([then = std::move(then)]() mutable {
        get();
        MainQueue::post(std::move(then));
    });
}

}  // namespace vantry
