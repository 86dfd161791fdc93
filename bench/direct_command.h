#pragma once

// A command run straight from a benchmark, the way a shell runs it: spawned with its
// standard output read to the end and its standard error dropped, with no Vantry code between
// (no process wrapper, no git settings added). Anchors use it, so that everything Vantry
// adds around a command stands on Vantry's side of the ratio.
//
// The child is made with posix_spawn, which shares the benchmark's memory until the exec
// instead of copying it: a fork of this large process would mark every page it has
// copy-on-write, and the side timed next would pay a page fault for each page it writes
// (thousands, and each is dear in a virtual machine), which is no cost of its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct DirectResult {
    bool succeeded = false;  // started and exited with status 0
    std::string output;      // every byte printed, NULs included
};

// argv[0] is looked up on PATH; folder, when given, is the working folder.
inline DirectResult runDirect(const std::vector<std::string>& argv,
                              const std::string& folder = {}) {
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    DirectResult result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace bench
