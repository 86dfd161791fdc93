/*
 * Cuts a range into parts that threads claim from a shared atomic counter, so a faster thread
 * simply takes more of them. The caller queues one reference to the job per helper wanted, claims
 * parts itself and then sleeps until the finished parts add up to the total. A helper that reaches
 * its reference late finds no part left and goes back to the queue.
 */
#include "platform/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantry {

namespace {

struct Job {
    std::size_t count = 0;
    std::size_t parts = 0;
    // Borrowed from the caller of parallelFor. It is used only for a claimed part, and the caller
    // cannot return while one is unfinished.
    const std::function<void(std::size_t, std::size_t)>* work = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;  // under mutex

    // Takes and runs ranges until none is left; true when it ran the last one.
    void runRanges() {
        std::size_t ran = 0;
        for (std::size_t part; (part = next.fetch_add(1)) < parts; ++ran) {
            // With count 10 and parts 3 the ranges are [0,3), [3,6) and [6,10): each end is the
            // next begin, so no index is missed or run twice.
            const std::size_t begin = count * part / parts;
            const std::size_t end = count * (part + 1) / parts;
            (*work)(begin, end);
        }
        if (ran == 0) return;
        std::lock_guard lock(mutex);
        done += ran;
        if (done == parts) finished.notify_all();
    }
};

// Helper threads that join whatever job is open. They live for the whole process and are
// never joined: a job's caller always waits for its own job, so none is left half done.
class Helpers {
  public:
    static Helpers& shared() {
        static Helpers* helpers = new Helpers();
        return *helpers;
    }

    std::size_t size() const { return threads_; }

    void offer(const std::shared_ptr<Job>& job, std::size_t helpersWanted) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < helpersWanted; ++i) queue_.push_back(job);
        }
        wake_.notify_all();
    }

  private:
    Helpers() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // The caller works too, so one core is left for it.
        threads_ = cores - 1;
        for (std::size_t i = 0; i < threads_; ++i) std::thread([this] { loop(); }).detach();
    }

    void loop() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->runRanges();
        }
    }

    std::size_t threads_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
};

}  // namespace

std::size_t parallelParts() { return Helpers::shared().size() + 1; }

void parallelFor(std::size_t count, std::size_t parts,
                 const std::function<void(std::size_t begin, std::size_t end)>& work) {
    // No more parts than items, so no range is empty.
    parts = std::min(parts, count);
    if (parts <= 1 || Helpers::shared().size() == 0) {
        if (count > 0) work(0, count);
        return;
    }
    // Shared, because a helper may pop its reference after the caller has returned.
    auto job = std::make_shared<Job>();
    job->count = count;
    job->parts = parts;
    job->work = &work;
    Helpers::shared().offer(job, std::min(parts - 1, Helpers::shared().size()));
    job->runRanges();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done == job->parts; });
}

}  // namespace vantry
