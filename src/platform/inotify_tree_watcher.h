#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vantry {

// One change seen below the watched folder. Several changes to one path within a batch are
// merged into one event carrying all their flags.
struct TreeEvent {
    enum Flag : std::uint32_t {
        created = 1u << 0,
        removed = 1u << 1,
        renamed = 1u << 2,  // both the old and the new path get an event
        modified = 1u << 3,
        isFile = 1u << 4,  // anything that is not a folder
        isFolder = 1u << 5,
        // The kernel's event queue overflowed: changes were lost and the whole tree must be
        // looked at again. path is the watched folder.
        overflow = 1u << 6,
    };

    std::string path;  // absolute: the watched folder's path as given, then the relative part
    std::uint32_t flags = 0;

    bool operator==(const TreeEvent&) const = default;
};

// Watches a folder and every folder below it with inotify, on a thread of its own, and hands
// the changes over in batches: the first change after a quiet spell goes out at once, later
// ones are collected until `latency` has passed since the previous batch.
//
// A folder that appears (created, or moved in) gets its watch and is listed right after, so
// files written into it before its watch existed are still seen (as created). A folder moved
// within the tree keeps its watches and its files are reported under both names. Folders the
// filter turns down are never watched, nor anything below them.
//
// The handlers run on the watcher's own thread, never after the destructor has returned.
class InotifyTreeWatcher {
  public:
    using BatchHandler = std::function<void(std::vector<TreeEvent> batch)>;
    using ProblemHandler = std::function<void(const std::string& message)>;

    struct Options {
        std::chrono::milliseconds latency{300};
        // Given a folder's path relative to the root ("" for the root, "src/app" below it),
        // whether to watch it and what lies below it. Called on the watcher's thread.
        std::function<bool(const std::string& relativeFolder)> watchFolder;
        // A sentence on something that keeps part of the tree unwatched (the system's watch
        // limit, an unreadable folder). Called on the watcher's thread, once per kind.
        ProblemHandler onProblem;
    };

    // Watches root (its trailing slashes dropped) and starts the thread, which then sets up
    // the watches below it. Returns nullptr with error filled when inotify cannot be set up
    // or root cannot be watched.
    static std::unique_ptr<InotifyTreeWatcher> start(const std::string& root, Options options,
                                                     BatchHandler onBatch,
                                                     std::string* error = nullptr);

    // Stops the thread and waits for it; removes every watch.
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    const std::string& root() const { return root_; }

    // True once the watches of the folders that existed at start are in place. Any thread.
    bool isReady() const { return ready_.load(); }

    // The absolute paths of the folders watched now, sorted. Any thread.
    std::vector<std::string> watchedFolders() const;
    std::size_t watchCount() const;

  private:
    struct PendingMove {
        std::uint32_t cookie = 0;
        std::string relativePath;
    };

    InotifyTreeWatcher(std::string root, Options options, BatchHandler onBatch, int inotifyFd,
                       int wakeFd);

    void run();
    void readEvents();
    void handleEvent(int watch, std::uint32_t mask, std::uint32_t cookie, const std::string& name);
    void settleUnpairedMove();
    void restartAfterOverflow();

    // Watches folder and the folders below it; with reportFiles, the files found in them are
    // reported as created.
    void addTree(const std::string& relativeFolder, bool reportFiles);
    // Lists the files below an already watched folder, skipping the folders turned down.
    std::vector<std::string> listFiles(const std::string& relativeFolder);
    template <typename EnterFolder, typename SeeFile>
    void walk(const std::string& relativeFolder, EnterFolder enterFolder, SeeFile seeFile);
    bool accepts(const std::string& relativeFolder) const;
    void recordWatch(int watch, const std::string& relativeFolder);
    void renameTree(const std::string& from, const std::string& to);
    void dropTree(const std::string& relativeFolder);
    void forgetWatch(int watch);

    void note(const std::string& relativePath, std::uint32_t flags);
    void deliverIfDue();
    void reportProblem(int kind, const std::string& message);

    std::string absolute(const std::string& relativePath) const;
    static std::string join(const std::string& folder, const std::string& name);

    const std::string root_;
    const Options options_;
    const BatchHandler onBatch_;
    const int inotifyFd_;
    const int wakeFd_;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> ready_{false};

    // Written on the watcher's thread only; the mutex lets other threads read them.
    mutable std::mutex watchesMutex_;
    std::unordered_map<int, std::string> folderByWatch_;
    std::unordered_map<std::string, int> watchByFolder_;

    // The watcher's thread alone uses these.
    std::vector<TreeEvent> batch_;
    std::unordered_map<std::string, std::size_t> batchIndex_;
    std::chrono::steady_clock::time_point lastDelivery_{};
    bool delivered_ = false;
    std::optional<PendingMove> pendingMove_;  // a folder's move-away waiting for its arrival
    std::uint32_t reportedProblems_ = 0;

    std::thread thread_;
};

}  // namespace vantry
