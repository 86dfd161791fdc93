#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vantry {

// One process as /proc/<pid>/stat describes it. Used to tell whether a process group
// still has members and to recognise a process again by its start time, since pids are
// reused.
struct ProcStat {
    pid_t pid = 0;
    // 'R', 'S', 'Z' ...: the main thread's, unless it has ended while another thread of
    // the process still runs; then that thread's, as the process is not over.
    char state = '?';
    pid_t processGroup = 0;
    unsigned long long startTime = 0;  // clock ticks after boot

    // A zombie has ended; it only waits for its parent to collect it.
    bool isLive() const { return state != 'Z' && state != 'X'; }

    static std::optional<ProcStat> read(pid_t pid);

    // True while any process of the group is live (zombies do not count: an orphaned
    // zombie may never be collected when init does not reap).
    static bool groupHasLiveMember(pid_t processGroup);
    // The same for the group whose leader started at leaderStartTime: false as soon as
    // the leader's pid belongs to a different process (the group ended, the pid came back).
    static bool groupIsLive(pid_t processGroup, unsigned long long leaderStartTime);

    // This boot's identity; start times only compare within one boot.
    static std::string bootId();
};

}  // namespace vantry
