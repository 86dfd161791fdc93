#include "agent/checkpoint_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/app_notifications.h"
#include "platform/debug_log.h"
#include "platform/file_set_replacement.h"
#include "platform/main_queue.h"
#include "platform/parallel_for.h"

namespace vantry {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds afterStepDelay{300};

std::string resolvePath(const std::string& projectPath, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return projectPath + "/" + path;
}

std::string refusalReason(ContainedTree::Place::Kind kind) {
    return kind == ContainedTree::Place::Kind::danglingLink
               ? "it is a link that leads nowhere"
               : "it is a link that leads outside the project";
}

// One tracked file as it stands on disk, for a restore.
struct PresentFile {
    ContainedTree::FileRead::Kind kind = ContainedTree::FileRead::Kind::missing;
    ContainedTree::Place place;
    int errorNumber = 0;
};

// The tracked files on disk, parallel to the tracked paths.
struct PresentState {
    // None where a file has no bytes; bytes equal to the current checkpoint's are shared
    // with it.
    std::vector<SharedBytes> contents;
    std::vector<PresentFile> files;  // only when asked for (undo and redo)
    bool matchesCurrent = false;
};

// Files read per part of a parallel read: enough to be worth a thread.
constexpr std::size_t filesPerPart = 64;

// The bytes of tracked path `index` in a checkpoint; null when it had none.
const SharedBytes* contentAt(const FileSnapshots& snapshots, const TrackedPaths& tracked,
                             std::size_t index) {
    if (snapshots.paths().get() == &tracked) {
        const SharedBytes& bytes = snapshots.contents()[index];
        return bytes ? &bytes : nullptr;
    }
    return snapshots.find(tracked[index]);
}

// On the worker, using a few cores: the files of one folder lie next to each other in the
// sorted list, so each part keeps its last folder open. Files behind links out of the
// project are left out, and logged.
PresentState readPresent(const ContainedTree& tree, const std::string& projectPath,
                         const TrackedPaths& tracked, const FileSnapshots* current,
                         bool withPlaces) {
    PresentState present;
    present.contents.resize(tracked.size());
    if (withPlaces) present.files.resize(tracked.size());
    std::atomic<std::size_t> readCount{0}, sharedCount{0};
    const auto readRange = [&](std::size_t begin, std::size_t end) {
        ContainedTree::FolderCache folder;
        // A file seen before is read into a reused buffer and, when unchanged, shares the
        // bytes it had; any other is read straight into a block of its own.
        std::string buffer;
        StringSink reused(buffer);
        SharedBytes::Writer fresh;
        std::size_t read = 0, shared = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& path = tracked[i];
            const SharedBytes* previous = current ? contentAt(*current, tracked, i) : nullptr;
            auto file = tree.readFile(resolvePath(projectPath, path), &folder,
                                      previous ? static_cast<ByteSink*>(&reused) : &fresh);
            if (file.kind == ContainedTree::FileRead::Kind::bytes) {
                ++read;
                if (!previous) {
                    present.contents[i] = fresh.take();
                } else if (previous->view() == buffer) {
                    present.contents[i] = *previous;
                    ++shared;
                } else {
                    present.contents[i] = SharedBytes(buffer);
                }
            } else if (file.kind == ContainedTree::FileRead::Kind::refused) {
                debugLog("[CheckpointManager] Left out " + path + ": " +
                         refusalReason(file.place.kind));
            }
            if (withPlaces) present.files[i] = {file.kind, std::move(file.place), file.errorNumber};
        }
        readCount += read;
        sharedCount += shared;
    };
    parallelFor(tracked.size(), std::min(parallelParts(), tracked.size() / filesPerPart + 1),
                readRange);
    present.matchesCurrent = current && sharedCount == readCount && readCount == current->size();
    return present;
}

// On the worker: writes back the files of target whose bytes differ from what is on disk,
// all of them or none. Files that are links out of the project are left alone and named.
RestoreReport restoreFiles(const ContainedTree& tree, const TrackedPaths& tracked,
                           const FileSnapshots& target, const PresentState& present,
                           RestoreReport::Step step) {
    using Kind = ContainedTree::FileRead::Kind;
    RestoreReport report;
    report.step = step;
    FileSetReplacement replacement(tree);
    for (const FileSnapshot snapshot : target) {
        const auto found = std::lower_bound(tracked.begin(), tracked.end(), snapshot.path);
        if (found == tracked.end() || *found != snapshot.path) continue;  // no longer tracked
        const auto index = static_cast<std::size_t>(found - tracked.begin());
        const PresentFile& file = present.files[index];
        switch (file.kind) {
            case Kind::bytes:
                if (present.contents[index].view() != snapshot.bytes())
                    replacement.add(snapshot.path, file.place, snapshot.content);
                break;
            case Kind::missing:
                if (file.place.kind == ContainedTree::Place::Kind::inside) {
                    replacement.add(snapshot.path, file.place, snapshot.content);
                } else {
                    // A folder that is gone is not made again.
                    debugLog("[CheckpointManager] Not restored " + snapshot.path +
                             ": its folder is gone");
                }
                break;
            case Kind::refused:
                report.skipped.push_back({snapshot.path, refusalReason(file.place.kind)});
                debugLog("[CheckpointManager] Not restored " + snapshot.path + ": " +
                         report.skipped.back().reason);
                break;
            case Kind::notAFile:
                report.failure = {snapshot.path, "something other than a file is in its place"};
                return report;
            case Kind::unreadable:
                // Replacing it would lose what could not be kept.
                report.failure = {snapshot.path,
                                  "it could not be read (" +
                                      std::generic_category().message(file.errorNumber) + ")"};
                return report;
        }
    }
    auto failure = replacement.stage();
    if (!failure) failure = replacement.commit();
    if (failure) {
        report.failure = {failure->label, failure->reason};
        return report;
    }
    report.moved = true;
    return report;
}

// The path of folder relative to root when it lies below it ("" for root itself), else
// the folder's absolute form.
std::string storedPrefixFor(const std::string& folder, const std::string& root) {
    const fs::path app = fs::path(folder).lexically_normal();
    const fs::path base = fs::path(root).lexically_normal();
    fs::path relative = app.lexically_relative(base);
    std::string text = relative.generic_string();
    if (!relative.empty() && text != "." && text.rfind("..", 0) != 0) {
        while (!text.empty() && text.back() == '/') text.pop_back();
        return text;
    }
    if (text == ".") return {};
    std::string absolute = app.generic_string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

// Adds the entry at full (of a tracked folder's tree, stored below storedPrefix from the
// character `cut` on) to found when it has a tracked extension and is not a link out.
void consider(const ContainedTree& tree, const fs::directory_entry& entry, std::size_t cut,
              const std::string& storedPrefix, std::vector<std::string>& found) {
    const std::string& full = entry.path().native();
    if (full.size() <= cut) return;
    const std::string_view relative = std::string_view(full).substr(cut);
    if (!CheckpointManager::hasTrackedExtension(relative)) return;
    std::string stored = storedPrefix + "/" + std::string(relative);
    std::error_code error;
    if (entry.is_symlink(error)) {
        const auto target = tree.locate(full).kind;
        if (target != ContainedTree::Place::Kind::inside) {
            debugLog("[CheckpointManager] Not tracking " + stored + ": " + refusalReason(target));
            return;
        }
    }
    found.push_back(std::move(stored));
}

// Adds what consider keeps of everything below subfolder to found.
void walk(const ContainedTree& tree, const std::string& subfolder, std::size_t cut,
          const std::string& storedPrefix, std::vector<std::string>& found) {
    std::error_code error;
    // Links to folders below it are not followed (no follow_directory_symlink).
    fs::recursive_directory_iterator it(subfolder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        consider(tree, *it, cut, storedPrefix, found);
    }
}

// Adds the entries with a tracked extension below one tracked folder to found. A source
// tree is mostly folders: those directly in the tracked one are walked on a few cores.
void scanFolder(const ContainedTree& tree, const std::string& folder,
                const std::string& storedPrefix, std::vector<std::string>& found) {
    // A tracked folder that is a link is followed only when it stays inside the project.
    const auto place = tree.locate(folder);
    if (place.kind == ContainedTree::Place::Kind::outside ||
        place.kind == ContainedTree::Place::Kind::danglingLink) {
        debugLog("[CheckpointManager] Not tracking " + storedPrefix + ": " +
                 refusalReason(place.kind));
        return;
    }
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;  // a missing folder is simply not tracked
    // Entries are folder + "/" + their path below it.
    const std::size_t cut = folder.size() + 1;
    std::vector<std::string> subfolders;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        consider(tree, *it, cut, storedPrefix, found);
        std::error_code ignored;
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            subfolders.push_back(it->path().native());
    }
    std::vector<std::vector<std::string>> below(subfolders.size());
    parallelFor(subfolders.size(), parallelParts(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            walk(tree, subfolders[i], cut, storedPrefix, below[i]);
    });
    for (auto& paths : below)
        found.insert(found.end(), std::make_move_iterator(paths.begin()),
                     std::make_move_iterator(paths.end()));
}

// On the worker: the tracked paths already known and those found now, sorted, each once.
std::shared_ptr<const TrackedPaths> scanTracked(const ContainedTree& tree,
                                                const std::string& projectPath,
                                                const std::string& appPath,
                                                const TrackedPaths& known) {
    TrackedPaths found = known;
    for (const auto folder : CheckpointManager::trackedFolders)
        scanFolder(tree, projectPath + "/" + std::string(folder), std::string(folder), found);
    const std::string prefix = appPath.empty() ? "" : storedPrefixFor(appPath, projectPath);
    if (!prefix.empty()) {  // empty also when the app is the root itself
        for (const auto folder : CheckpointManager::trackedFolders)
            scanFolder(tree, appPath + "/" + std::string(folder),
                       prefix + "/" + std::string(folder), found);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return std::make_shared<const TrackedPaths>(std::move(found));
}

}  // namespace

struct CheckpointManager::Operation {
    std::function<void()> start;    // on the main thread, when its turn comes
    std::function<void()> abandon;  // when the manager goes before it started
};

struct CheckpointManager::StepResult {
    RestoreReport report;
    // The files on disk, when they differed from the current checkpoint: kept right after it.
    std::optional<FileSnapshots> kept;
    int targetIndex = -1;  // the new current index, counting the kept checkpoint
    StepCompletion completion;
};

std::shared_ptr<CheckpointManager> CheckpointManager::create(std::string projectPath,
                                                             std::string appPath) {
    return std::shared_ptr<CheckpointManager>(
        new CheckpointManager(std::move(projectPath), std::move(appPath)));
}

CheckpointManager::CheckpointManager(std::string projectPath, std::string appPath)
    : projectPath_(std::move(projectPath)),
      appPath_(std::move(appPath)),
      tracked_(std::make_shared<const TrackedPaths>()),
      workerTracked_(std::make_shared<std::shared_ptr<const TrackedPaths>>(tracked_)),
      tree_(
          std::make_shared<const ContainedTree>(std::vector<std::string>{projectPath_, appPath_})) {
}

CheckpointManager::~CheckpointManager() {
    // Nobody waits for good: what never started still completes, later, on the main queue.
    for (auto& operation : pending_) {
        if (operation.abandon) operation.abandon();
    }
    // worker_ goes first (declared last): the work queued and in flight finishes its files
    // (and hands its completion to the main queue) before that.
}

bool CheckpointManager::hasTrackedExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(trackedExtensions.begin(), trackedExtensions.end(), extension) !=
           trackedExtensions.end();
}

bool CheckpointManager::tracks(std::string_view path) const {
    return std::binary_search(tracked_->begin(), tracked_->end(), path);
}

// Operations.

void CheckpointManager::enqueue(Operation operation) {
    pending_.push_back(std::move(operation));
    if (!running_) startNext();
}

void CheckpointManager::startNext() {
    if (running_ || pending_.empty()) return;
    running_ = true;
    Operation next = std::move(pending_.front());
    pending_.pop_front();
    next.start();
}

void CheckpointManager::finishOperation() {
    running_ = false;
    startNext();
}

void CheckpointManager::runOnWorker(std::function<void()> work) {
    if (!worker_) worker_ = std::make_unique<SerialQueue>(SerialQueue::OnRelease::finishQueued);
    worker_->async(std::move(work));
}

// Queued operations never run their completion inline: also one abandoned with the manager
// is handed to the main queue.
CheckpointManager::Operation CheckpointManager::withCompletion(std::function<void()> start,
                                                               const Completion& completion) {
    return {std::move(start), [completion] {
                if (completion) MainQueue::post(completion);
            }};
}

void CheckpointManager::scanTrackedFiles(Completion completion) {
    enqueue(withCompletion([this, completion] { startScan(completion); }, completion));
}

void CheckpointManager::startScan(const Completion& completion) {
    runOnWorker([weak = weak_from_this(), tree = tree_, projectPath = projectPath_,
                 appPath = appPath_, paths = workerTracked_, completion]() mutable {
        auto tracked = scanTracked(*tree, projectPath, appPath, **paths);
        *paths = tracked;
        MainQueue::post(
            [weak, tracked = std::move(tracked), completion = std::move(completion)]() mutable {
                if (const auto self = weak.lock()) self->tracked_ = std::move(tracked);
                if (completion) completion();
            });
    });
    // The work after the scan follows it on the worker and takes the paths found from there,
    // without waiting for the main thread in between (busy drawing, while a project opens).
    finishOperation();
}

void CheckpointManager::captureCheckpoint(std::string description, Completion completion) {
    enqueue(withCompletion(
        [this, description, completion] { startCapture(description, completion); }, completion));
}

void CheckpointManager::startCapture(const std::string& description, const Completion& completion) {
    std::optional<FileSnapshots> current;
    if (currentIndex_ >= 0) current = checkpoints_[currentIndex_].fileSnapshots;
    // The worker holds shared, immutable copies and the manager weakly: it never keeps the
    // manager alive. The completion only passes through it, so that it is run and released
    // on the main thread.
    runOnWorker([weak = weak_from_this(), tree = tree_, projectPath = projectPath_,
                 paths = workerTracked_, current = std::move(current), description,
                 completion]() mutable {
        auto tracked = *paths;
        auto present =
            readPresent(*tree, projectPath, *tracked, current ? &*current : nullptr, false);
        FileSnapshots snapshots(std::move(tracked), std::move(present.contents));
        MainQueue::post([weak, description, snapshots = std::move(snapshots),
                         completion = std::move(completion)]() mutable {
            const auto self = weak.lock();
            if (self) self->appendCheckpoint(description, std::move(snapshots));
            // Also when the manager went away meanwhile, so that no caller waits for good.
            if (completion) completion();
            if (self) self->finishOperation();
        });
    });
}

void CheckpointManager::appendCheckpoint(const std::string& description, FileSnapshots snapshots) {
    const int count = static_cast<int>(checkpoints_.size());
    if (currentIndex_ >= 0 && currentIndex_ < count - 1) {
        // A new step after undo: the undone checkpoints can no longer be redone.
        checkpoints_.erase(checkpoints_.begin() + currentIndex_ + 1, checkpoints_.end());
    }
    checkpoints_.push_back(Checkpoint::make(description, std::move(snapshots)));
    currentIndex_ = static_cast<int>(checkpoints_.size()) - 1;
    debugLog("[CheckpointManager] Captured checkpoint: " + description +
             ", total: " + std::to_string(checkpoints_.size()));
    notifyChanged();
}

void CheckpointManager::undoCheckpoint(StepCompletion completion) {
    enqueue({[this, completion] { startStep(RestoreReport::Step::undo, completion); },
             [completion] {
                 if (completion) MainQueue::post([completion] { completion(RestoreReport{}); });
             }});
}

void CheckpointManager::redoCheckpoint(StepCompletion completion) {
    enqueue({[this, completion] { startStep(RestoreReport::Step::redo, completion); },
             [completion] {
                 if (completion)
                     MainQueue::post([completion] {
                         completion(RestoreReport{RestoreReport::Step::redo, false, {}, {}});
                     });
             }});
}

void CheckpointManager::startStep(RestoreReport::Step step, const StepCompletion& completion) {
    const bool undo = step == RestoreReport::Step::undo;
    const int current = currentIndex_;
    const int last = static_cast<int>(checkpoints_.size()) - 1;
    if ((undo && current < 0) || (!undo && current >= last)) {
        // Nothing to step to: no write, no notification.
        RestoreReport report;
        report.step = step;
        if (completion) completion(report);
        finishOperation();
        return;
    }
    // Undo goes back to the current checkpoint when the files moved on from it, else to
    // the one before (if any); redo always goes to the one after.
    std::optional<FileSnapshots> other;
    if (!undo)
        other = checkpoints_[current + 1].fileSnapshots;
    else if (current >= 1)
        other = checkpoints_[current - 1].fileSnapshots;

    runOnWorker([weak = weak_from_this(), tree = tree_, projectPath = projectPath_,
                 paths = workerTracked_, currentFiles = checkpoints_[current].fileSnapshots,
                 other = std::move(other), step, undo, current, completion]() mutable {
        const auto tracked = *paths;
        auto present = readPresent(*tree, projectPath, *tracked, &currentFiles, true);
        StepResult result;
        result.report.step = step;
        result.completion = std::move(completion);  // released on the main thread
        const FileSnapshots* target = nullptr;
        if (undo && !present.matchesCurrent) {
            target = &currentFiles;
            result.targetIndex = current;
        } else if (undo && other) {
            target = &*other;
            result.targetIndex = current - 1;
        } else if (!undo) {
            target = &*other;
            result.targetIndex = present.matchesCurrent ? current + 1 : current + 2;
        }
        if (target) result.report = restoreFiles(*tree, *tracked, *target, present, step);
        if (!present.matchesCurrent) result.kept.emplace(tracked, std::move(present.contents));
        MainQueue::post([weak, result = std::move(result)]() mutable {
            if (const auto self = weak.lock()) {
                self->finishStep(std::move(result));
            } else if (result.completion) {
                result.completion(result.report);
            }
        });
    });
}

void CheckpointManager::finishStep(StepResult result) {
    if (result.report.failure) {
        debugLog("[CheckpointManager] Could not write " + result.report.failure->path + ": " +
                 result.report.failure->reason + "; nothing was changed");
    } else if (result.report.moved) {
        if (result.kept) {
            const char* description = result.report.step == RestoreReport::Step::undo
                                          ? beforeUndoDescription
                                          : beforeRedoDescription;
            // Right after the current checkpoint, so that nothing after it is lost.
            checkpoints_.insert(checkpoints_.begin() + currentIndex_ + 1,
                                Checkpoint::make(description, std::move(*result.kept)));
            debugLog(std::string("[CheckpointManager] Captured checkpoint: ") + description +
                     ", total: " + std::to_string(checkpoints_.size()));
        }
        currentIndex_ = result.targetIndex;
        debugLog("[CheckpointManager] Restored to checkpoint " + std::to_string(currentIndex_) +
                 ": " + checkpoints_[currentIndex_].description);
        notifyChanged();
        postAfterStep();
    }
    if (result.completion) result.completion(result.report);
    finishOperation();
}

void CheckpointManager::postAfterStep() {
    MainQueue::postAfter(afterStepDelay, [] {
        postAppNotification(AppNotification::refreshPreview);
        postAppNotification(AppNotification::filesChanged);
    });
}

}  // namespace vantry
