#include "platform/proc_stat.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantry {

namespace {

std::optional<std::string> firstLineOf(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    return line;
}

// A line of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat.
std::optional<ProcStat> parse(pid_t pid, const std::string& line) {
    // The command name sits in parentheses and may itself hold spaces or parentheses,
    // so the fields are counted from the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    ProcStat stat;
    stat.pid = pid;
    std::string field;
    // Fields after the name: 3 state, 4 ppid, 5 pgrp, ... 22 starttime.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) stat.state = field.empty() ? '?' : field[0];
        if (index == 5) stat.processGroup = std::atoi(field.c_str());
        if (index == 22) {
            stat.startTime = std::strtoull(field.c_str(), nullptr, 10);
            return stat;
        }
    }
    return std::nullopt;
}

// The state of a thread of the process that has not ended, if any. A process whose main
// thread ends first (node does, on a signal) shows a zombie main thread while its other
// threads finish and still hold its files, such as a server's listening port.
std::optional<char> liveThreadState(pid_t pid) {
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const auto line = firstLineOf(entry.path() / "stat");
        const auto thread = line ? parse(pid, *line) : std::nullopt;
        if (thread && thread->isLive()) return thread->state;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcStat> ProcStat::read(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto line = firstLineOf("/proc/" + std::to_string(pid) + "/stat");
    auto stat = line ? parse(pid, *line) : std::nullopt;
    if (stat && !stat->isLive()) stat->state = liveThreadState(pid).value_or(stat->state);
    return stat;
}

bool ProcStat::groupHasLiveMember(pid_t processGroup) {
    if (processGroup <= 1) return false;
    // Cheap answer first: no process at all carries the group id.
    if (::kill(-processGroup, 0) != 0 && errno == ESRCH) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = read(std::atoi(name.c_str()));
        if (stat && stat->processGroup == processGroup && stat->isLive()) return true;
    }
    return false;
}

bool ProcStat::groupIsLive(pid_t processGroup, unsigned long long leaderStartTime) {
    // While any member is left the leader's pid cannot be handed out again, so a process
    // with that pid but another start time means our group has ended.
    if (const auto leader = read(processGroup); leader && leader->startTime != leaderStartTime)
        return false;
    return groupHasLiveMember(processGroup);
}

std::string ProcStat::bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

}  // namespace vantry
