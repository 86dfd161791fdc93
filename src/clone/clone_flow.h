#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clone/folder_request.h"
#include "clone/repository_git.h"
#include "git/github_repo.h"
#include "platform/observable.h"

namespace vantry {

class GitCancellation;
struct RecentProject;

// Turns a GitHub repository the user picked on the start screen into an open project: when
// a recent project already holds a copy it asks (through showDuplicateDialog) whether to
// pull and open that copy or clone a fresh one; otherwise, or for a fresh copy, it asks for
// a parent folder and clones the repository one commit deep into a new folder named after
// it. A successful clone, and a pull whatever its outcome, end in loadProject.
//
// The state is the start screen's, for as long as the start screen lives. Main thread
// only; signalChanged fires after the published fields change. git runs off the main
// thread and is stopped when the flow is destroyed. Must be owned by a std::shared_ptr.
class CloneFlow : public Observable, public std::enable_shared_from_this<CloneFlow> {
  public:
    using FolderChosen = std::function<void(std::optional<std::string> folder)>;

    struct Seams {
        // Shows a folder panel; calls back once with the chosen folder, or none.
        std::function<void(const FolderRequest&, FolderChosen)> chooseFolder;
        // Opens a folder as the project (AppState::loadProject).
        std::function<void(const std::string& path)> loadProject;
        // The stored recent projects; the store's own when not given.
        std::function<std::vector<RecentProject>()> loadRecentProjects;
    };

    struct Options {
        RepositoryGit::Limits limits;
        // Lets tests clone local bare repositories by file URL; the application clones
        // only https.
        bool allowFileUrls = false;
    };

    static std::shared_ptr<CloneFlow> create(Seams seams);
    static std::shared_ptr<CloneFlow> create(Seams seams, Options options);
    ~CloneFlow() override;
    CloneFlow(const CloneFlow&) = delete;
    CloneFlow& operator=(const CloneFlow&) = delete;

    // ---- Published fields
    // The id of the repository being cloned.
    const std::optional<std::int64_t>& cloningRepoId() const { return cloningRepoId_; }
    // The last failure of the flow, as the user reads it.
    const std::optional<std::string>& cloneError() const { return cloneError_; }
    // The "Repository Already Exists" question is shown.
    bool showDuplicateDialog() const { return showDuplicateDialog_; }
    const std::optional<GitHubRepo>& duplicateRepo() const { return duplicateRepo_; }
    const std::optional<std::string>& existingProjectPath() const { return existingProjectPath_; }
    // From "Open & Pull Latest" until the pull has ended.
    bool isPulling() const { return isPulling_; }

    // A clone or a pull runs: nothing else may open a project until it ends, or its late
    // loadProject would replace what was opened meanwhile.
    bool isBusy() const { return cloningRepoId_.has_value() || isPulling_; }

    // ---- Operations
    // Offers the existing copy when there is one, else asks where to clone. Ignored while
    // busy.
    void startClone(const GitHubRepo& repo);
    // The newest recent project that holds this repository (reads the store afresh).
    std::optional<std::string> findExistingClone(const GitHubRepo& repo) const;
    // Checks the repository's name and URL, asks for the parent folder and starts the clone.
    void chooseCloneLocation(const GitHubRepo& repo);

    // The "Repository Already Exists" answers.
    void openAndPull(const std::string& folder);
    void cloneFreshCopy();
    void cancelDuplicateDialog();

  private:
    CloneFlow(Seams seams, Options options);

    void performClone(const std::string& url, const std::string& destination);
    void finishClone(const std::optional<std::string>& error, const std::string& destination);
    void performGitPull(const std::string& folder);
    void finishPull(bool success, const std::string& folder);

    Seams seams_;
    Options options_;
    std::shared_ptr<GitCancellation> cancellation_;

    std::optional<std::int64_t> cloningRepoId_;
    std::optional<std::string> cloneError_;
    bool showDuplicateDialog_ = false;
    std::optional<GitHubRepo> duplicateRepo_;
    std::optional<std::string> existingProjectPath_;
    bool isPulling_ = false;
};

}  // namespace vantry
