#include "platform/main_queue.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace vantry {

namespace {

// One FIFO of pending work and at most one idle source draining it: GLib's own source
// ordering is not a promise we want to rely on for call-order guarantees.
struct PendingWork {
    std::mutex mutex;
    std::deque<MainQueue::Work> items;
    bool drainScheduled = false;
};

// Never destroyed: while the process exits, pool workers may still hand work over.
PendingWork& pending() {
    static auto* instance = new PendingWork;
    return *instance;
}

// Set while the program loads, which happens on the process's first thread, so that the
// first caller of isMainThread (perhaps a worker) cannot claim the role.
std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};

gboolean drain(gpointer) {
    auto& queue = pending();
    std::deque<MainQueue::Work> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.items);
        queue.drainScheduled = false;
    }
    for (auto& work : batch) {
        if (work) work();
    }
    return G_SOURCE_REMOVE;
}

struct Delayed {
    MainQueue::Work work;
    CancellationToken token;
};

gboolean runDelayed(gpointer data) {
    auto* delayed = static_cast<Delayed*>(data);
    if (delayed->work && !delayed->token.isCancelled()) delayed->work();
    return G_SOURCE_REMOVE;
}

void deleteDelayed(gpointer data) { delete static_cast<Delayed*>(data); }

}  // namespace

void MainQueue::post(Work work) {
    auto& queue = pending();
    std::lock_guard lock(queue.mutex);
    queue.items.push_back(std::move(work));
    if (!queue.drainScheduled) {
        queue.drainScheduled = true;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drain, nullptr, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

CancellationToken MainQueue::postAfter(std::chrono::milliseconds delay, Work work) {
    return postAfter(delay, std::move(work), CancellationToken());
}

CancellationToken MainQueue::postAfter(std::chrono::milliseconds delay, Work work,
                                       const CancellationToken& owner) {
    // A cancelled task stays queued until its time and then does nothing; its work is
    // released there, on the main thread, like any other.
    CancellationToken token = owner.child();
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runDelayed, new Delayed{std::move(work), token}, deleteDelayed);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return token;
}

bool MainQueue::isMainThread() { return std::this_thread::get_id() == mainThreadId.load(); }

void MainQueue::adoptCurrentThreadAsMain() { mainThreadId.store(std::this_thread::get_id()); }

}  // namespace vantry
