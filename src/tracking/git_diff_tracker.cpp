/*
 * Runs git in one project folder and turns its text output into a baseline, commits, line counts
 * and per-file diffs. Queries enter a serial queue through sync, and the functions ending in
 * OnQueue do the work there, so the stored path, baseline and caches need no lock. A refresh uses
 * the same queue but posts its results to the main queue, where a session counter decides whether
 * they still count. Commits and diffs stay empty until recordBaseline has succeeded; the
 * uncommitted counts need just the stored path.
 */
#include "tracking/git_diff_tracker.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/debug_log.h"
#include "platform/git_head_reader.h"
#include "platform/git_lists.h"
#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"
#include "platform/text_split.h"
#include "tracking/session_state.h"

namespace vantry {

namespace {

// A full object name (SHA-1 or SHA-256). In a repository without commits "rev-parse HEAD"
// echoes the word HEAD, which must never pass for a commit.
bool isObjectName(std::string_view text) {
    // The length test also turns away empty output, for which all_of alone would be true.
    if (text.size() != 40 && text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::chrono::system_clock::time_point parseIsoDate(const std::string& text) {
    // Text that GLib cannot read as a date with its UTC offset gives null, and the current time
    // stands in. Otherwise whole seconds and the fraction are added: 10 s and 250000 µs make 10.25
    // s after the epoch.
    GDateTime* date = g_date_time_new_from_iso8601(text.c_str(), nullptr);
    if (!date) return std::chrono::system_clock::now();
    const auto micros = std::chrono::seconds(g_date_time_to_unix(date)) +
                        std::chrono::microseconds(g_date_time_get_microsecond(date));
    g_date_time_unref(date);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(micros));
}

std::string lowercased(const std::string& text) {
    // GLib's lowercasing needs valid UTF-8; other text is lowered byte by byte, through unsigned
    // char because tolower is undefined for negative values.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
        std::string result(lower);
        g_free(lower);
        return result;
    }
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::shared_ptr<GitDiffTracker> GitDiffTracker::create() { return create(Options{}); }

std::shared_ptr<GitDiffTracker> GitDiffTracker::create(Options options) {
    // The constructor is private, out of make_shared's reach. A shared_ptr must own the tracker,
    // or weak_from_this would yield an empty pointer and queued work would do nothing.
    return std::shared_ptr<GitDiffTracker>(new GitDiffTracker(std::move(options)));
}

GitDiffTracker::GitDiffTracker(Options options)
    : options_(std::move(options)), gitQueue_(std::make_unique<SerialQueue>()) {
    debugLog("[GitDiffTracker] Initialized");
}

// Defined here, where SerialQueue is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
GitDiffTracker::~GitDiffTracker() = default;

// ---- baseline ----

std::optional<GitBaseline> GitDiffTracker::recordBaseline(const std::string& projectPath) {
    // Stored before the checks, so a folder without git or commits still becomes the tracked
    // project.
    gitQueue_->sync([&] { projectPath_ = projectPath; });
    if (!isGitRepository(projectPath)) {
        debugLog("[GitDiffTracker] Not a git repo: " + projectPath);
        return std::nullopt;
    }
    auto head = getCurrentHead(projectPath);
    if (!head) {
        debugLog("[GitDiffTracker] Failed to get HEAD");
        return std::nullopt;
    }
    GitBaseline baseline{.commitHash = *head,
                         .projectPath = projectPath,
                         .timestamp = std::chrono::system_clock::now()};
    // Both fields change in one queue step, so no refresh sees the new baseline with the old
    // listedHead_. Clearing the latter makes the next refresh list commits even if HEAD has not
    // moved.
    gitQueue_->sync([&] {
        baseline_ = baseline;
        listedHead_.reset();
    });
    debugLog("[GitDiffTracker] Baseline recorded: " + baseline.commitHash);
    return baseline;
}

std::optional<std::string> GitDiffTracker::projectPath() const {
    std::optional<std::string> path;
    gitQueue_->sync([&] { path = projectPath_; });
    return path;
}

std::optional<GitBaseline> GitDiffTracker::baseline() const {
    std::optional<GitBaseline> baseline;
    gitQueue_->sync([&] { baseline = baseline_; });
    return baseline;
}

std::optional<std::string> GitDiffTracker::getCurrentHead(
    const std::optional<std::string>& path) const {
    const std::optional<std::string> folder = path ? path : projectPath();
    if (!folder) return std::nullopt;
    const std::string head(trimmed(runGit({"rev-parse", "HEAD"}, *folder).outputText()));
    if (!isObjectName(head)) return std::nullopt;
    return head;
}

// ---- queries ----

std::vector<GitCommit> GitDiffTracker::getCommitsSinceBaseline() {
    std::vector<GitCommit> commits;
    gitQueue_->sync([&] { commits = commitsSinceBaselineOnQueue(); });
    return commits;
}

std::vector<GitCommit> GitDiffTracker::commitsSinceBaselineOnQueue() {
    if (!projectPath_ || !baseline_) return {};
    // The range leaves out the baseline itself: with baseline A followed by B and C, git prints C,
    // then B. When HEAD is still A it prints nothing and the list is empty.
    const std::string output =
        runGit({"log", "--oneline", "--format=%H|%s|%an|%aI", baseline_->commitHash + "..HEAD"},
               *projectPath_)
            .outputText();
    std::vector<GitCommit> commits;
    for (auto line : nonEmptyLines(output)) {
        // A subject holding "|" shifts the later fields; only its first part is the message.
        const auto fields = split(line, '|');
        if (fields.size() < 4) continue;
        GitCommit commit;
        commit.hash = std::string(fields[0]);
        commit.shortHash = commit.hash.substr(0, 7);
        commit.message = std::string(fields[1]);
        commit.author = std::string(fields[2]);
        commit.timestamp = parseIsoDate(std::string(fields[3]));
        commits.push_back(std::move(commit));
    }
    return commits;
}

std::vector<FileChange> GitDiffTracker::getUncommittedChanges() {
    std::vector<FileChange> changes;
    gitQueue_->sync([&] { changes = uncommittedChangesOnQueue(); });
    return changes;
}

std::vector<FileChange> GitDiffTracker::uncommittedChangesOnQueue() {
    if (!projectPath_) return {};
    // Taken before git runs, so a slow run uses up part of the entry's lifetime: started at 10.0 s
    // and finished at 10.5 s, it is served until just before 12.0 s, not 12.5 s.
    const auto now = options_.now();
    if (uncommittedChangesCache_ && now - uncommittedChangesCache_->timestamp < cacheTTL) {
        return uncommittedChangesCache_->changes;
    }
    auto changes =
        parseNumstat(runGit({"diff", "--numstat", "-z", "HEAD"}, *projectPath_).standardOutput);
    uncommittedChangesCache_ = UncommittedChangesCache{changes, now};
    return changes;
}

std::vector<FileChange> GitDiffTracker::parseNumstat(const std::string& output) {
    std::vector<FileChange> changes;
    // Each row gets a new id, so the same file differs in id between two parses; match files by
    // path.
    for (const auto& row : GitLists::numstatRows(output)) {
        changes.push_back(FileChange{.path = row.arrowPath(),
                                     .added = GitLists::countOrZero(row.added),
                                     .removed = GitLists::countOrZero(row.removed)});
    }
    return changes;
}

std::optional<AddedAndRemovedLines> GitDiffTracker::getDiff(const std::string& file) {
    std::optional<AddedAndRemovedLines> diff;
    gitQueue_->sync([&] { diff = diffOnQueue(file); });
    return diff;
}

std::optional<AddedAndRemovedLines> GitDiffTracker::diffOnQueue(const std::string& file) {
    if (!projectPath_ || !baseline_) return std::nullopt;
    if (auto cached = diffCache_.find(file); cached != diffCache_.end()) return cached->second;
    // A single commit is compared with the working tree, so the result covers later commits and
    // uncommitted edits together, unlike the numstat, which starts at HEAD. The "--" keeps a file
    // name from being read as an option or revision.
    const std::string output =
        runGit({"diff", baseline_->commitHash, "--", file}, *projectPath_).outputText();
    if (output.empty()) return std::nullopt;
    auto lines = UnifiedDiffParser::addedAndRemovedLines(output);
    diffCache_[file] = lines;
    return lines;
}

std::optional<AddedAndRemovedLines> GitDiffTracker::cachedDiff(const std::string& file) const {
    std::optional<AddedAndRemovedLines> diff;
    gitQueue_->sync([&] {
        if (auto cached = diffCache_.find(file); cached != diffCache_.end()) diff = cached->second;
    });
    return diff;
}

void GitDiffTracker::getDiffAsync(
    const std::string& file, std::function<void(std::optional<AddedAndRemovedLines>)> completion) {
    gitQueue_->async([weak = weak_from_this(), file, completion = std::move(completion)]() mutable {
        // Stays empty if the tracker is gone; the post below sits outside that test, so the caller
        // gets its completion either way.
        std::optional<AddedAndRemovedLines> diff;
        if (auto self = weak.lock()) diff = self->diffOnQueue(file);
        MainQueue::post([completion = std::move(completion), diff = std::move(diff)]() mutable {
            completion(std::move(diff));
        });
    });
}

// ---- refresh ----

void GitDiffTracker::refreshUncommittedChanges() {
    // Calls made during a run collapse into one flag: three of them lead to one follow-up refresh,
    // not three.
    if (isRefreshing_) {
        debugLog("[GitDiffTracker] Skipping refresh - already in progress");
        refreshPending_ = true;
        return;
    }
    isRefreshing_ = true;
    gitQueue_->async([weak = weak_from_this(), session = session_] {
        auto self = weak.lock();
        if (!self) return;
        // Results of a refresh overtaken by reset (or of a tracker already gone) are dropped.
        auto stillCurrent = [weak, session]() -> std::shared_ptr<GitDiffTracker> {
            auto tracker = weak.lock();
            return tracker && tracker->session_ == session ? tracker : nullptr;
        };

        // The capture initializer runs here on the queue, so git never holds up the main thread;
        // only the session check and the hand-over happen there.
        MainQueue::post([stillCurrent, changes = self->uncommittedChangesOnQueue()]() mutable {
            if (stillCurrent()) SessionState::shared().updateUncommittedChanges(std::move(changes));
        });
        // The commits since the baseline change only when HEAD does: most refreshes follow
        // an edit on disk and skip the log. When the files cannot tell, git is asked.
        const auto head =
            self->projectPath_ ? GitHeadReader::currentHead(*self->projectPath_) : std::nullopt;
        // An unreadable HEAD lists the commits every time. A readable one does so once per value:
        // the first refresh finds listedHead_ empty and lists, the next with the same HEAD skips.
        if (!head || head != self->listedHead_) {
            MainQueue::post([stillCurrent, commits = self->commitsSinceBaselineOnQueue()] {
                if (auto tracker = stillCurrent()) tracker->handleNewCommits(commits);
            });
            self->listedHead_ = head;
        }
        MainQueue::post([stillCurrent] {
            auto tracker = stillCurrent();
            if (!tracker) return;
            // Must drop before the follow-up call, which would otherwise take the early return at
            // the top. The exchange clears the pending mark before that call, so one request does
            // not restart refreshes forever.
            tracker->isRefreshing_ = false;
            if (std::exchange(tracker->refreshPending_, false))
                tracker->refreshUncommittedChanges();
        });
    });
}

void GitDiffTracker::handleNewCommits(const std::vector<GitCommit>& commits) {
    // The reference stays valid through the loop because recordChange only queues its append.
    const auto& recorded = SessionState::shared().sessionChanges();
    for (const auto& commit : commits) {
        // Each listing starts from the baseline again, so commits recorded earlier come back and
        // are recognised by hash.
        const bool known = std::any_of(recorded.begin(), recorded.end(), [&](const auto& change) {
            return change.commitHash == commit.hash;
        });
        if (known) continue;
        const ChangeSource source = detectSource(commit.message);
        if (commit.files.empty()) continue;
        SessionState::shared().recordChange(source, commit.files, commit.hash, commit.message);
    }
}

// ---- caches and reset ----

void GitDiffTracker::clearCaches() {
    // listedHead_ is left alone: emptying the caches does not make the next refresh run the log
    // again.
    gitQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->diffCache_.clear();
            self->uncommittedChangesCache_.reset();
        }
    });
}

void GitDiffTracker::reset() {
    // A running refresh cannot be stopped, so it is outdated instead: it captured session 0, the
    // counter becomes 1, and its posts find no match. That includes the post that would lower
    // isRefreshing_, so the flag is lowered here, or later refreshes would be refused.
    isRefreshing_ = false;
    refreshPending_ = false;
    ++session_;
    gitQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->projectPath_.reset();
            self->baseline_.reset();
            self->listedHead_.reset();
            self->diffCache_.clear();
            self->uncommittedChangesCache_.reset();
        }
    });
    debugLog("[GitDiffTracker] Reset");
}

// ---- type-level helpers ----

bool GitDiffTracker::isGitRepository(const std::string& path) {
    // With an error code passed in, a path that cannot be examined reads as false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path) / ".git", error);
}

GitRunner::Result GitDiffTracker::runGit(const std::vector<std::string>& arguments,
                                         const std::string& path) {
    // Handed back even if git never started; the callers here go by the output and do not look at
    // started.
    auto result = GitRunner::run(arguments, path);
    if (!result.started) debugLog("[GitDiffTracker] Git error: " + result.launchError);
    return result;
}

ChangeSource GitDiffTracker::detectSource(const std::string& message) {
    const std::string lower = lowercased(message);
    const auto contains = [&](std::string_view word) {
        return lower.find(word) != std::string::npos;
    };
    // The order decides when several words match: a hit in this pair wins over the next. Words
    // match anywhere in the lowered text, so "Fix AI: tone" gives external.
    if (contains("claude") || contains("anthropic")) return ChangeSource::terminal;
    if (contains("copilot") || contains("ai:")) return ChangeSource::external;
    return ChangeSource::unknown;
}

}  // namespace vantry
