#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/checkpoint.h"
#include "agent/restore_report.h"
#include "platform/contained_tree.h"
#include "platform/observable.h"
#include "platform/serial_queue.h"

namespace vantry {

// The edit history of the open project, in memory only: a list of checkpoints, each the
// bytes of every tracked source file at one moment, and the position of the one the files
// on disk were last captured into or restored from. Undo and redo step through it one
// checkpoint at a time and write the files back.
//
// Called on the main thread; signalChanged fires there after checkpoints or currentIndex
// change. Scans, captures, undos and redos run one at a time in call order: the folders are
// walked and the files read and written on the manager's own worker thread (reads spread
// over a few cores), and the history changes on the main thread once that work is done. Files are
// never reached through a symbolic link that leads out of the project. Must be owned by a
// std::shared_ptr (create): work in flight holds the manager weakly, and its completion still runs
// when the manager is gone.
class CheckpointManager : public Observable,
                          public std::enable_shared_from_this<CheckpointManager> {
  public:
    using Completion = std::function<void()>;
    using StepCompletion = std::function<void(const RestoreReport&)>;

    // The folders whose files are tracked, directly below the project (and the app) folder,
    // in scan order.
    static constexpr std::array<std::string_view, 6> trackedFolders = {
        "src", "app", "pages", "components", "lib", "styles"};
    // Tracked extensions, compared with the file name's extension in lower case.
    static constexpr std::array<std::string_view, 7> trackedExtensions = {
        "js", "jsx", "ts", "tsx", "css", "scss", "json"};

    // What undo and redo capture of work on disk that no checkpoint holds yet.
    static constexpr const char* beforeUndoDescription = "Before Undo";
    static constexpr const char* beforeRedoDescription = "Before Redo";

    // projectPath is the folder that relative paths are resolved against (the project's
    // root; empty for an idle manager). appPath, when given and different from the root, is
    // a monorepo app's folder whose tracked folders are scanned too; its files are stored
    // relative to the root when the app lies below it, else as absolute paths.
    static std::shared_ptr<CheckpointManager> create(std::string projectPath,
                                                     std::string appPath = {});
    ~CheckpointManager() override;
    CheckpointManager(const CheckpointManager&) = delete;
    CheckpointManager& operator=(const CheckpointManager&) = delete;

    // Published fields.
    const std::vector<Checkpoint>& checkpoints() const { return checkpoints_; }
    // -1 while the history is empty.
    int currentIndex() const { return currentIndex_; }

    const std::string& projectPath() const { return projectPath_; }
    const std::string& appPath() const { return appPath_; }
    // The tracked paths, sorted, each once; empty until the first scan has finished.
    const TrackedPaths& trackedFiles() const { return *tracked_; }
    bool tracks(std::string_view path) const;

    // True when the file's name has a tracked extension.
    static bool hasTrackedExtension(std::string_view path);

    // Adds every entry with a tracked extension below the tracked folders (at any depth,
    // hidden and nested package folders included) to trackedFiles. Never empties the set.
    // A tracked folder or file that is a link out of the project is left out (and logged);
    // links to folders below the tracked folders are not followed. The folders are walked on
    // the worker after the work queued before; trackedFiles changes on the main thread when
    // the walk is done, right before completion runs, so a capture queued after a scan
    // copies what the scan found.
    void scanTrackedFiles(Completion completion = {});

    // Copies every readable tracked file into a new checkpoint named description, drops
    // the checkpoints after the current one, appends it and makes it current. Runs after
    // the work queued before it; completion runs on the main thread right after it.
    void captureCheckpoint(std::string description, Completion completion = {});

    // Steps back one checkpoint. When the tracked files on disk no longer match the
    // current checkpoint, their present state is first kept as "Before Undo" right after
    // it, so that this undo reverts that change and redo brings it back. Only files whose
    // bytes differ are written, all of them or none: when one cannot be written, nothing
    // changes and the report names it. Posts refreshPreview and then filesChanged 0.3 s
    // after the files were written. completion gets the report on the main thread.
    void undoCheckpoint(StepCompletion completion = {});
    // Steps forward one checkpoint, keeping unsaved work on disk as "Before Redo" right
    // after the current one first, without dropping the later ones; otherwise as undo.
    void redoCheckpoint(StepCompletion completion = {});

  private:
    struct Operation;
    struct StepResult;

    CheckpointManager(std::string projectPath, std::string appPath);

    // One operation at a time: each starts when the one before has finished.
    void enqueue(Operation operation);
    void startNext();
    void finishOperation();
    void runOnWorker(std::function<void()> work);
    static Operation withCompletion(std::function<void()> start, const Completion& completion);

    void startScan(const Completion& completion);
    void startCapture(const std::string& description, const Completion& completion);
    void startStep(RestoreReport::Step step, const StepCompletion& completion);
    void finishStep(StepResult result);
    void appendCheckpoint(const std::string& description, FileSnapshots snapshots);
    static void postAfterStep();

    std::vector<Checkpoint> checkpoints_;
    int currentIndex_ = -1;
    const std::string projectPath_;
    const std::string appPath_;
    std::shared_ptr<const TrackedPaths> tracked_;  // replaced whole by each scan
    // The same paths as the worker knows them: a scan writes them and the work queued after
    // it reads them, all on the worker, in the order queued.
    std::shared_ptr<std::shared_ptr<const TrackedPaths>> workerTracked_;
    // The files the manager may touch: the project (and an app outside it).
    std::shared_ptr<const ContainedTree> tree_;

    std::deque<Operation> pending_;
    bool running_ = false;
    std::unique_ptr<SerialQueue> worker_;  // made with the first operation
};

}  // namespace vantry
