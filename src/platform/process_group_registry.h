#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace vantry {

// The process groups Vantry started, kept in a small JSON file so that automatic kills
// (the port sweep at quit) only ever reach Vantry's own children, also those left behind
// by a run that crashed. Each group is stored with its leader's start time and the boot
// it belongs to, so a reused pid is never taken for one of ours, and with the instance of
// Vantry that started it: two instances of one user share the file, and neither ends the
// other's groups while the other runs. Thread-safe; the file is read at every call and
// replaced atomically.
class ProcessGroupRegistry {
  public:
    // The file is created on the first record.
    explicit ProcessGroupRegistry(std::filesystem::path file);

    // The application's registry: process-groups.json under XdgPaths::appStateDir().
    static ProcessGroupRegistry& shared();

    // Records the group led by the live process processGroup, as this instance's.
    void record(pid_t processGroup);
    void forget(pid_t processGroup);

    // The recorded groups (of any instance) that still have live members; the others are
    // dropped.
    std::vector<pid_t> liveGroups();

    // True when pid is a live member of a group that this instance recorded, or that an
    // instance no longer running recorded (and started no earlier than that group's
    // leader, which a process of a reused group id could not tell apart): a group that is
    // ours to end.
    bool ownsProcess(pid_t pid);

    const std::filesystem::path& file() const { return file_; }

  private:
    // A process recognised by its pid and start time.
    struct Identity {
        pid_t pid = 0;
        unsigned long long startTime = 0;
    };
    struct Entry {
        pid_t processGroup;
        unsigned long long leaderStartTime;
        Identity owner;  // the instance that recorded it
    };

    std::vector<Entry> load() const;
    void save(const std::vector<Entry>& entries) const;
    static bool stillOurs(const Entry& entry);
    // This process, as it is recorded as an owner.
    static Identity self();
    // True when the instance that recorded entry is this one or no longer runs.
    static bool ownerIsSelfOrGone(const Entry& entry);
    // Loads and drops the groups that are gone, writing the file when that changed it.
    std::vector<Entry> loadLive();

    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace vantry
