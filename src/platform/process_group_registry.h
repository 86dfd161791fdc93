#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace vantry {

// The process groups Vantry started, kept in a small JSON file so that automatic kills
// (the port sweep at quit) only ever reach Vantry's own children, also those left behind
// by a run that crashed. Each group is stored with its leader's start time and the boot
// it belongs to, so a reused pid is never taken for one of ours. Thread-safe; the file is
// read at every call and replaced atomically.
class ProcessGroupRegistry {
  public:
    // The file is created on the first record.
    explicit ProcessGroupRegistry(std::filesystem::path file);

    // The application's registry: process-groups.json under XdgPaths::appStateDir().
    static ProcessGroupRegistry& shared();

    // Records the group led by the live process processGroup.
    void record(pid_t processGroup);
    void forget(pid_t processGroup);

    // The recorded groups that still have live members; the others are dropped.
    std::vector<pid_t> liveGroups();

    // True when pid is a live member of a recorded group (and started no earlier than
    // that group's leader, which a process of a reused group id could not tell apart).
    bool ownsProcess(pid_t pid);

    const std::filesystem::path& file() const { return file_; }

  private:
    struct Entry {
        pid_t processGroup;
        unsigned long long leaderStartTime;
    };

    std::vector<Entry> load() const;
    void save(const std::vector<Entry>& entries) const;
    static bool stillOurs(const Entry& entry);
    // Loads and drops the groups that are gone, writing the file when that changed it.
    std::vector<Entry> loadLive();

    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace vantry
