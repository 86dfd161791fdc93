#include "tracking/fs_events_watcher.h"

#include <utility>

#include "platform/debug_log.h"
#include "platform/inotify_tree_watcher.h"
#include "platform/main_queue.h"
#include "tracking/fs_event_filter.h"

namespace vantry {

FSEventsWatcher::FSEventsWatcher() { debugLog("[FSEventsWatcher] Initialized"); }

FSEventsWatcher::~FSEventsWatcher() { stopWatching(); }

void FSEventsWatcher::startWatching(const std::string& path, ChangeHandler onChange) {
    stopWatching();
    watchPath_ = path;
    onChange_ = std::move(onChange);
    debugLog("[FSEventsWatcher] Starting to watch: " + path);

    // The filter runs on the stream's own thread with a copy of its data; the thread never
    // touches the watcher, whose hand-offs hold it weakly.
    const FSEventFilter filter(path);
    const std::weak_ptr<FSEventsWatcher> weak = weak_from_this();
    const std::uint64_t stream = stream_;

    InotifyTreeWatcher::Options options;
    options.latency = streamLatency;
    // Dependency and build folders are never watched: node_modules alone can hold more
    // folders than the system allows watches.
    options.watchFolder = [filter](const std::string& relativeFolder) {
        return !filter.isIgnoredFolder(relativeFolder);
    };
    options.onProblem = [](const std::string& message) {
        debugLog("[FSEventsWatcher] " + message);
    };
    auto onBatch = [filter, weak, stream](std::vector<TreeEvent> batch) {
        std::vector<std::string> paths = filter.acceptedPaths(batch);
        if (paths.empty()) return;
        MainQueue::post([weak, stream, paths = std::move(paths)]() mutable {
            if (const auto self = weak.lock()) self->handleEvents(stream, std::move(paths));
        });
    };

    std::string error;
    eventStream_ = InotifyTreeWatcher::start(path, std::move(options), std::move(onBatch), &error);
    if (!eventStream_) {
        debugLog("[FSEventsWatcher] Failed to create event stream");
        debugLog("[FSEventsWatcher] " + error);
        return;
    }
    debugLog("[FSEventsWatcher] Event stream started");
}

void FSEventsWatcher::stopWatching() {
    debounceTimer_ = 0;
    pendingChanges_.clear();
    ++stream_;  // whatever the old stream already handed over is dropped on arrival
    if (eventStream_) {
        eventStream_.reset();  // waits for the stream's thread to end
        debugLog("[FSEventsWatcher] Event stream stopped");
    }
    watchPath_.reset();
    onChange_ = nullptr;
}

bool FSEventsWatcher::isStreamReady() const { return eventStream_ && eventStream_->isReady(); }

std::vector<std::string> FSEventsWatcher::watchedFolders() const {
    return eventStream_ ? eventStream_->watchedFolders() : std::vector<std::string>{};
}

void FSEventsWatcher::handleEvents(std::uint64_t stream, std::vector<std::string> paths) {
    if (stream != stream_ || !eventStream_) return;
    for (auto& path : paths) pendingChanges_.insert(std::move(path));

    // Every accepted delivery re-arms the timer: the report waits for a quiet spell.
    const std::uint64_t timer = ++timerCounter_;
    debounceTimer_ = timer;
    const std::weak_ptr<FSEventsWatcher> weak = weak_from_this();
    MainQueue::postAfter(debounceInterval, [weak, timer] {
        const auto self = weak.lock();
        if (!self || self->debounceTimer_ != timer) return;
        self->debounceTimer_ = 0;
        self->flushPendingChanges();
    });
}

void FSEventsWatcher::flushPendingChanges() {
    if (pendingChanges_.empty()) return;
    std::vector<std::string> paths(pendingChanges_.begin(), pendingChanges_.end());
    pendingChanges_.clear();
    debugLog("[FSEventsWatcher] Reporting " + std::to_string(paths.size()) + " changed files");

    const std::weak_ptr<FSEventsWatcher> weak = weak_from_this();
    MainQueue::post([weak, stream = stream_, paths = std::move(paths)] {
        const auto self = weak.lock();
        if (!self || self->stream_ != stream || !self->onChange_) return;
        // A copy: the callback may stop or restart the watcher, which replaces onChange_.
        const ChangeHandler onChange = self->onChange_;
        onChange(paths);
    });
}

}  // namespace vantry
