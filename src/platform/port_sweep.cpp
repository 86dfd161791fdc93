/*
 * Asks lsof which processes listen on a port, sends them KILL and polls /proc until they are gone.
 * Both kill functions share the lookup and the wait; one first filters the pids through the
 * process group registry.
 */
#include "platform/port_sweep.h"

#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "platform/proc_stat.h"
#include "platform/process_group_registry.h"

namespace vantry {

std::vector<pid_t> PortSweep::listeningPids(int port, std::string* error) {
    ProcessSpec spec;
    spec.executable = "lsof";
    // Terse (pids only), no name look-ups, TCP sockets on the port in the LISTEN state.
    spec.arguments = {"-t", "-n", "-P", "-i", "tcp:" + std::to_string(port), "-sTCP:LISTEN"};
    const auto result = runProcess(spec, std::chrono::seconds(30));
    if (result.launchError) {
        if (error) *error = *result.launchError;
        return {};
    }
    std::vector<pid_t> pids;
    std::istringstream lines(result.standardOutput);
    // To kill, 0 or a negative number means a process group, and 1 is init, so only larger numbers
    // are kept.
    for (long pid = 0; lines >> pid;)
        if (pid > 1) pids.push_back(pid_t(pid));
    return pids;
}

void PortSweep::killRecordedListeners(const std::vector<int>& ports) {
    for (int port : ports) {
        std::vector<pid_t> ours;
        // No error is asked for here, so a failed lookup gives an empty list and nothing is
        // killed.
        for (pid_t pid : listeningPids(port))
            if (ProcessGroupRegistry::shared().ownsProcess(pid)) ours.push_back(pid);
        killAndWait(ours);
    }
}

bool PortSweep::killListeners(int port, std::string* error) {
    std::string lookupError;
    const auto pids = listeningPids(port, &lookupError);
    if (!lookupError.empty()) {
        if (error) *error = lookupError;
        return false;
    }
    killAndWait(pids);
    return true;
}

void PortSweep::killAndWait(const std::vector<pid_t>& pids) {
    std::vector<std::pair<pid_t, unsigned long long>> killed;
    for (pid_t pid : pids) {
        // Read before the signal, since afterwards the process may be gone and its start time with
        // it.
        const auto process = ProcStat::read(pid);
        if (process && ::kill(pid, SIGKILL) == 0) killed.emplace_back(pid, process->startTime);
    }
    // KILL cannot be caught, so this is short; the bound only guards against a process
    // stuck in the kernel.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const auto& [pid, startTime] : killed) {
        for (;;) {
            const auto process = ProcStat::read(pid);
            // A different start time means the pid has passed to a new process, so the killed one
            // is gone.
            if (!process || !process->isLive() || process->startTime != startTime) break;
            // The bound covers the whole list, so reaching it also ends the wait for the processes
            // that follow.
            if (std::chrono::steady_clock::now() >= bound) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace vantry
