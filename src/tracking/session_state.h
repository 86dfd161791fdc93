#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/observable.h"
#include "tracking/session_change.h"

namespace vantry {

// The one shared record of what changed in the open project during this session: the
// recorded changes, the git baseline, the project's folder, whether it is a git repository
// and the uncommitted changes git reports. Published fields are read and written on the
// main thread; signalChanged fires after each applied change.
//
// The four mutators may be called from any thread and return at once: each captures its
// arguments and queues the change on the main queue, also when called there, so changes
// apply in call order after the caller's current main-thread work. A reader right after a
// mutator still sees the old value.
class SessionState : public Observable {
  public:
    // The single instance, created on first use and never released.
    static SessionState& shared();

    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    const std::vector<SessionChange>& sessionChanges() const { return sessionChanges_; }
    const std::optional<GitBaseline>& projectBaseline() const { return projectBaseline_; }
    const std::optional<std::string>& currentProjectPath() const { return currentProjectPath_; }
    bool isGitRepo() const { return isGitRepo_; }
    const std::vector<FileChange>& uncommittedChanges() const { return uncommittedChanges_; }

    // The recorded changes and the uncommitted changes merged per path (counts summed),
    // sorted by path in code-point order of the canonical (NFC) form. Every call makes new
    // ids. Main thread only.
    std::vector<ChangedFile> allChangedFiles() const;

    // Appends a record (id and timestamp taken now); a change without files is dropped.
    void recordChange(ChangeSource source, std::vector<FileChange> files,
                      std::optional<std::string> commitHash, std::string description);
    // Replaces the uncommitted changes with the given list.
    void updateUncommittedChanges(std::vector<FileChange> changes);
    // Starts a new session for the folder: both lists emptied.
    void resetForProject(std::string path, std::optional<GitBaseline> baseline, bool isGitRepo);
    // Ends the session: back to the no-project state.
    void clearSession();

  private:
    SessionState();

    std::vector<SessionChange> sessionChanges_;
    std::optional<GitBaseline> projectBaseline_;
    std::optional<std::string> currentProjectPath_;
    bool isGitRepo_ = false;
    std::vector<FileChange> uncommittedChanges_;
};

}  // namespace vantry
