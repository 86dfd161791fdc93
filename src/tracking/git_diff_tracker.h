#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/git_runner.h"
#include "tracking/session_change.h"
#include "tracking/unified_diff_parser.h"

namespace vantry {

class SerialQueue;

// One commit made since the baseline.
struct GitCommit {
    std::string id = newChangeId();
    std::string hash{};       // full hash
    std::string shortHash{};  // its first 7 characters
    std::string message{};    // the subject line, up to its first "|"
    std::string author{};
    std::chrono::system_clock::time_point timestamp{};
    std::vector<FileChange> files{};  // the log carries no per-file counts: empty
};

// Follows one open project's working tree against git for a session: the baseline commit
// recorded when the project opened, the files that differ from HEAD with their line counts
// (published through SessionState), the commits since the baseline and one file's added
// and removed lines. Every git call goes through GitRunner.
//
// The project path, the baseline and both caches belong to the tracker's serial queue;
// calls from other threads reach them through it (synchronously when they need a value,
// asynchronously when they only clear). Work on the queue never waits for the main thread.
// Owned by a shared_ptr: queued work holds the tracker weakly.
class GitDiffTracker : public std::enable_shared_from_this<GitDiffTracker> {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        // Drives the numstat cache's time-to-live; tests inject their own.
        Clock now = [] { return std::chrono::steady_clock::now(); };
    };

    // How long a numstat result is served without running git again.
    static constexpr std::chrono::duration<double> cacheTTL{2.0};

    static std::shared_ptr<GitDiffTracker> create();
    static std::shared_ptr<GitDiffTracker> create(Options options);
    ~GitDiffTracker();
    GitDiffTracker(const GitDiffTracker&) = delete;
    GitDiffTracker& operator=(const GitDiffTracker&) = delete;

    // Stores the folder (always), then records HEAD there as the baseline and returns it.
    // None when the folder is not a git repository or has no commit yet; the baseline then
    // keeps its previous value. Runs git on the calling thread.
    std::optional<GitBaseline> recordBaseline(const std::string& projectPath);

    // The tracked folder, read through the queue.
    std::optional<std::string> projectPath() const;
    std::optional<GitBaseline> baseline() const;

    // The queries below run git and block until it answers (on the queue, or on the calling
    // thread when that is the queue): call them off the main thread.

    // Commits after the baseline up to HEAD, newest first; empty without a project or baseline.
    std::vector<GitCommit> getCommitsSinceBaseline();
    // Per-file line counts of the working tree and index against HEAD; served from the
    // cache while it is younger than cacheTTL. Empty without a project.
    std::vector<FileChange> getUncommittedChanges();
    // The lines added and removed in the file since the baseline, cached per file until
    // clearCaches or reset. None without a project or baseline, or when git prints nothing
    // (that is not cached).
    std::optional<AddedAndRemovedLines> getDiff(const std::string& file);
    // The cached entry for the file, without running git.
    std::optional<AddedAndRemovedLines> cachedDiff(const std::string& file) const;
    // Runs getDiff on the queue; the completion runs on the main queue, with none when the
    // tracker is gone by then.
    void getDiffAsync(const std::string& file,
                      std::function<void(std::optional<AddedAndRemovedLines>)> completion);
    // The commit HEAD points at in the folder (or in the tracked folder when none is
    // given); none when neither is set or the folder has no commit. Runs git on the calling
    // thread.
    std::optional<std::string> getCurrentHead(const std::optional<std::string>& path = {}) const;

    // Starts one background refresh that hands the uncommitted changes to SessionState and
    // records new commits; while one is running, further calls are dropped. Main thread.
    void refreshUncommittedChanges();
    bool isRefreshing() const { return isRefreshing_; }

    // Empties both caches; queued, so a refresh asked for afterwards sees them empty.
    void clearCaches();
    // Forgets the project, the baseline and both caches; a refresh still running publishes
    // nothing. Main thread.
    void reset();

    // True when path/.git exists and is a directory.
    static bool isGitRepository(const std::string& path);
    // Runs git in the folder (see GitRunner), writing a launch failure to the debug log. Any
    // thread; blocks until git has ended.
    static GitRunner::Result runGit(const std::vector<std::string>& arguments,
                                    const std::string& path);
    // Reads the output of "diff --numstat -z", in git's order: a binary file's "-" counts
    // read as 0, a renamed file is named "old => new", every other path is the file name's
    // own bytes.
    static std::vector<FileChange> parseNumstat(const std::string& output);
    // Who made a commit, judged from its message.
    static ChangeSource detectSource(const std::string& message);

  private:
    explicit GitDiffTracker(Options options);

    std::vector<GitCommit> commitsSinceBaselineOnQueue();
    std::vector<FileChange> uncommittedChangesOnQueue();
    std::optional<AddedAndRemovedLines> diffOnQueue(const std::string& file);
    void handleNewCommits(const std::vector<GitCommit>& commits);

    Options options_;

    // Owned by gitQueue_.
    std::optional<std::string> projectPath_;
    std::optional<GitBaseline> baseline_;
    std::map<std::string, AddedAndRemovedLines> diffCache_;
    struct UncommittedChangesCache {
        std::vector<FileChange> changes;
        std::chrono::steady_clock::time_point timestamp;
    };
    std::optional<UncommittedChangesCache> uncommittedChangesCache_;
    // HEAD when a refresh last listed the commits since the baseline.
    std::optional<std::string> listedHead_;

    // Main thread only.
    bool isRefreshing_ = false;
    // A refresh asked for while one ran: it runs once that one ends, so the last change on
    // disk is never left out of the published list.
    bool refreshPending_ = false;
    // Bumped by reset, so that a refresh started before it publishes nothing.
    uint64_t session_ = 0;

    // Declared last so it is destroyed first: work still queued finishes while the fields
    // above exist.
    std::unique_ptr<SerialQueue> gitQueue_;
};

}  // namespace vantry
