/*
 * Keeps a JSON file of process groups, each with its leader's start time and the identity of the
 * application instance that recorded it. Pids are reused, so a pid is paired with a start time
 * wherever it must be recognised later. Recording, forgetting and the queries hold the mutex and
 * read the file afresh; load, loadLive and save take no lock themselves and rely on that.
 */
#include "platform/process_group_registry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/proc_stat.h"
#include "platform/xdg_paths.h"

namespace vantry {

ProcessGroupRegistry::ProcessGroupRegistry(std::filesystem::path file) : file_(std::move(file)) {}

ProcessGroupRegistry& ProcessGroupRegistry::shared() {
    // Never destroyed: detached process readers may still use it while the program exits.
    static auto* registry =
        new ProcessGroupRegistry(XdgPaths::appStateDir() / "process-groups.json");
    return *registry;
}

void ProcessGroupRegistry::record(pid_t processGroup) {
    // A group's id is its leader's pid. Without the leader's start time the group could not be
    // recognised later, so nothing is recorded.
    const auto leader = ProcStat::read(processGroup);
    if (!leader) return;
    std::lock_guard lock(mutex_);
    auto entries = loadLive();
    // A record already under this id is replaced, which keeps one entry per group and makes this
    // instance its owner.
    std::erase_if(entries, [&](const Entry& e) { return e.processGroup == processGroup; });
    entries.push_back({processGroup, leader->startTime, self()});
    save(entries);
}

void ProcessGroupRegistry::forget(pid_t processGroup) {
    std::lock_guard lock(mutex_);
    // Dropping one id needs no liveness check, so the /proc scans of loadLive are avoided.
    auto entries = load();
    if (std::erase_if(entries, [&](const Entry& e) { return e.processGroup == processGroup; }))
        save(entries);
}

std::vector<pid_t> ProcessGroupRegistry::liveGroups() {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> groups;
    for (const auto& entry : loadLive()) groups.push_back(entry.processGroup);
    return groups;
}

bool ProcessGroupRegistry::ownsProcess(pid_t pid) {
    const auto process = ProcStat::read(pid);
    if (!process || !process->isLive()) return false;
    std::lock_guard lock(mutex_);
    for (const auto& entry : loadLive()) {
        // A process older than the recorded leader is refused even when the group id matches; the
        // leader itself passes because its start time is equal.
        if (entry.processGroup == process->processGroup &&
            process->startTime >= entry.leaderStartTime && ownerIsSelfOrGone(entry))
            return true;
    }
    return false;
}

ProcessGroupRegistry::Identity ProcessGroupRegistry::self() {
    static const Identity identity = [] {
        Identity own{::getpid(), 0};
        if (const auto stat = ProcStat::read(own.pid)) own.startTime = stat->startTime;
        return own;
    }();
    return identity;
}

// Lets an instance act on groups left behind by one that has ended, but not on those of another
// that still runs. If the record names owner pid 500 started at 9000 and pid 500 now shows 12000,
// the pid was reused and the owner is gone.
bool ProcessGroupRegistry::ownerIsSelfOrGone(const Entry& entry) {
    const Identity me = self();
    if (entry.owner.pid == me.pid && entry.owner.startTime == me.startTime) return true;
    const auto owner = ProcStat::read(entry.owner.pid);
    return !owner || !owner->isLive() || owner->startTime != entry.owner.startTime;
}

bool ProcessGroupRegistry::stillOurs(const Entry& entry) {
    return ProcStat::groupIsLive(entry.processGroup, entry.leaderStartTime);
}

std::vector<ProcessGroupRegistry::Entry> ProcessGroupRegistry::loadLive() {
    auto entries = load();
    const auto before = entries.size();
    std::erase_if(entries, [](const Entry& e) { return !stillOurs(e); });
    // Written back only when a record was dropped, so a query that finds every group live leaves
    // the file untouched.
    if (entries.size() != before) save(entries);
    return entries;
}

std::vector<ProcessGroupRegistry::Entry> ProcessGroupRegistry::load() const {
    std::ifstream in(file_);
    if (!in) return {};
    // A malformed file yields a discarded value, which is not an object and so counts as no
    // records.
    const auto document = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    // Start times count from boot, so the records of an earlier boot mean nothing now.
    if (!document.is_object() || document.value("bootId", std::string()) != ProcStat::bootId())
        return {};
    std::vector<Entry> entries;
    const auto groups = document.find("groups");
    if (groups == document.end() || !groups->is_array()) return {};
    for (const auto& group : *groups) {
        if (!group.is_object()) continue;
        const auto id = group.find("pgid");
        const auto start = group.find("leaderStartTime");
        const auto ownerId = group.find("ownerPid");
        const auto ownerStart = group.find("ownerStartTime");
        // A record that does not say which instance made it is left alone: it may belong
        // to one that still runs.
        if (id == group.end() || !id->is_number_integer() || start == group.end() ||
            !start->is_number_unsigned() || ownerId == group.end() ||
            !ownerId->is_number_integer() || ownerStart == group.end() ||
            !ownerStart->is_number_unsigned())
            continue;
        const auto processGroup = id->get<long long>();
        const auto owner = ownerId->get<long long>();
        // A group id of 1 must not get through: negated for kill, it would address every process
        // the caller may signal.
        if (processGroup > 1 && owner > 0)
            entries.push_back({pid_t(processGroup),
                               start->get<unsigned long long>(),
                               {pid_t(owner), ownerStart->get<unsigned long long>()}});
    }
    return entries;
}

// Writes the whole list each time, stamped with the boot id that load compares. A failure is not
// reported, and the previous file then stays in place.
void ProcessGroupRegistry::save(const std::vector<Entry>& entries) const {
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& entry : entries)
        groups.push_back({{"pgid", entry.processGroup},
                          {"leaderStartTime", entry.leaderStartTime},
                          {"ownerPid", entry.owner.pid},
                          {"ownerStartTime", entry.owner.startTime}});
    const std::string text =
        nlohmann::json{{"bootId", ProcStat::bootId()}, {"groups", groups}}.dump(2) + "\n";

    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Temp file in the same folder renamed over the old one: a crash of Vantry leaves
    // either the old list or the new one, never half of one. No fsync: after a crash of
    // the whole system the boot id has changed and the records mean nothing anyway.
    std::string temp = file_.string() + ".XXXXXX";
    // Replaces the X's in temp with a unique name and creates that file, so two writers do not
    // share one.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    bool written = true;
    // A write may take only part of the text, so the next one continues from done. An interrupted
    // call is repeated; any other failure ends the loop.
    for (size_t done = 0; done < text.size() && written;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            written = n < 0 && errno == EINTR;
    }
    ::close(fd);
    // An incomplete file is never renamed into place, and a leftover temp file is removed.
    if (!written || std::rename(temp.c_str(), file_.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace vantry
