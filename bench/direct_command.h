#pragma once

// A command run straight from a benchmark, the way a shell runs it: spawned with its
// standard output read to the end and its standard error dropped, with no Vantry code between
// (no process wrapper, no git settings added). Anchors use it, so that everything Vantry
// adds around a command stands on Vantry's side of the ratio.

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace bench {

struct DirectResult {
    bool succeeded = false;  // started and exited with status 0
    std::string output;      // every byte printed, NULs included
};

// argv[0] is looked up on PATH; folder, when given, is the working folder.
inline DirectResult runDirect(const std::vector<std::string>& argv,
                              const std::string& folder = {}) {
    std::vector<gchar*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    GPid pid = 0;
    gint out = -1;
    DirectResult result;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(folder.empty() ? nullptr : folder.c_str(), arguments.data(),
                                  nullptr, flags, nullptr, nullptr, &pid, nullptr, &out, nullptr,
                                  nullptr)) {
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(out, buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid);
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace bench
