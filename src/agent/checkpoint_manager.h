#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "agent/checkpoint.h"
#include "platform/observable.h"

namespace vantry {

// The edit history of the open project, in memory only: a list of checkpoints, each the
// text of every tracked source file at one moment, and the position of the one the files
// on disk were last captured into or restored from. Undo and redo step through it one
// checkpoint at a time and write the files back.
//
// Main thread only; files are read and written synchronously there. signalChanged fires
// after checkpoints or currentIndex change. Must be owned by a std::shared_ptr (create):
// a capture queued on the main queue holds the manager weakly and captures nothing when
// the manager is gone by then (its completion still runs, so no caller waits for good).
class CheckpointManager : public Observable,
                          public std::enable_shared_from_this<CheckpointManager> {
  public:
    using Completion = std::function<void()>;

    // The folders whose files are tracked, directly below the project (and the app) folder,
    // in scan order.
    static constexpr std::array<std::string_view, 6> trackedFolders = {
        "src", "app", "pages", "components", "lib", "styles"};
    // Tracked extensions, compared with the file name's extension in lower case.
    static constexpr std::array<std::string_view, 7> trackedExtensions = {
        "js", "jsx", "ts", "tsx", "css", "scss", "json"};

    // projectPath is the folder that relative paths are resolved against (the project's
    // root; empty for an idle manager). appPath, when given and different from the root, is
    // a monorepo app's folder whose tracked folders are scanned too; its files are stored
    // relative to the root when the app lies below it, else as absolute paths.
    static std::shared_ptr<CheckpointManager> create(std::string projectPath,
                                                     std::string appPath = {});
    CheckpointManager(const CheckpointManager&) = delete;
    CheckpointManager& operator=(const CheckpointManager&) = delete;

    // Published fields.
    const std::vector<Checkpoint>& checkpoints() const { return checkpoints_; }
    // -1 while the history is empty.
    int currentIndex() const { return currentIndex_; }

    const std::string& projectPath() const { return projectPath_; }
    const std::string& appPath() const { return appPath_; }
    const std::unordered_set<std::string>& trackedFiles() const { return trackedFiles_; }

    // True when the file's name has a tracked extension.
    static bool hasTrackedExtension(std::string_view path);

    // Adds every entry with a tracked extension below the tracked folders (at any depth,
    // hidden and nested package folders included) to trackedFiles. Never empties the set.
    void scanTrackedFiles();

    // Queues a capture on the main queue: copies every readable tracked file into a new
    // checkpoint named description, drops the checkpoints after the current one, appends
    // it and makes it current. completion runs on the main thread right after it.
    void captureCheckpoint(std::string description, Completion completion = {});

    // Writes checkpoint index back over the files and makes it current; nothing for an
    // index outside the list.
    void restoreCheckpoint(int index);

    // Steps back one checkpoint. When the tracked files on disk no longer match the
    // current checkpoint, their present state is captured first as "Before Undo", so that
    // undo reverts that change and redo brings it back. Posts refreshPreview and then
    // filesChanged 0.3 s later.
    void undoCheckpoint();
    // Steps forward one checkpoint; posts the same notifications.
    void redoCheckpoint();

    // The description of the checkpoint undo takes of unsaved work on disk.
    static constexpr const char* beforeUndoDescription = "Before Undo";

  private:
    CheckpointManager(std::string projectPath, std::string appPath);

    std::string resolve(const std::string& path) const;
    void scanFolder(const std::string& folder, const std::string& storedPrefix);
    // Reads the tracked files; content equal to the current checkpoint's is shared with
    // it. unchanged tells whether the result matches the current checkpoint exactly.
    std::vector<FileSnapshot> readSnapshots(bool& unchanged) const;
    void appendCheckpoint(const std::string& description, std::vector<FileSnapshot> snapshots);
    static void postAfterStep();

    std::vector<Checkpoint> checkpoints_;
    int currentIndex_ = -1;
    const std::string projectPath_;
    const std::string appPath_;
    std::unordered_set<std::string> trackedFiles_;
};

}  // namespace vantry
