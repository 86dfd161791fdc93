#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantry {

class InotifyTreeWatcher;

// Watches one project folder and reports, on the main thread, the source files that were
// created, removed, renamed or modified, once the folder has been quiet for half a second:
// an agent's burst of writes or a user's save arrives as one batch of absolute paths.
//
// The folder is watched recursively with inotify on a thread of the watcher's own, which
// also runs the filter (FSEventFilter); the accepted paths are merged into the pending set on
// the main thread, where the debounce timer runs.
//
// Main thread only. Must be owned by a std::shared_ptr: the hand-offs to the main queue and
// the timer hold it weakly and do nothing once it is gone. Destroying it stops watching.
class FSEventsWatcher : public std::enable_shared_from_this<FSEventsWatcher> {
  public:
    using ChangeHandler = std::function<void(const std::vector<std::string>& paths)>;

    // Quiet time before a batch is reported.
    static constexpr std::chrono::milliseconds debounceInterval{500};
    // How long the event stream collects changes before handing them over.
    static constexpr std::chrono::milliseconds streamLatency{300};

    FSEventsWatcher();
    ~FSEventsWatcher();
    FSEventsWatcher(const FSEventsWatcher&) = delete;
    FSEventsWatcher& operator=(const FSEventsWatcher&) = delete;

    // Stops any running stream, then watches path and hands each debounced batch to
    // onChange. When the stream cannot be created the watcher keeps the path and the
    // callback but never reports.
    void startWatching(const std::string& path, ChangeHandler onChange);

    // Drops the timer and the pending paths (no report follows), stops the stream and
    // forgets the path and the callback.
    void stopWatching();

    const std::optional<std::string>& watchPath() const { return watchPath_; }
    bool isWatching() const { return eventStream_ != nullptr; }
    // True once the stream watches every folder that existed when it started.
    bool isStreamReady() const;
    // The folders the stream watches now (absolute, sorted).
    std::vector<std::string> watchedFolders() const;
    // Paths waiting for the debounce timer.
    std::size_t pendingChangeCount() const { return pendingChanges_.size(); }

  private:
    void handleEvents(std::uint64_t stream, std::vector<std::string> paths);
    void flushPendingChanges();

    std::optional<std::string> watchPath_;
    ChangeHandler onChange_;
    std::unique_ptr<InotifyTreeWatcher> eventStream_;
    // The armed debounce timer's number, 0 when none is armed; a timer whose number is no
    // longer this one was invalidated and does nothing when it fires.
    std::uint64_t debounceTimer_ = 0;
    std::uint64_t timerCounter_ = 0;
    std::set<std::string> pendingChanges_;
    // Numbers each start and stop, so hand-offs of an earlier stream are dropped on arrival.
    std::uint64_t stream_ = 0;
};

}  // namespace vantry
