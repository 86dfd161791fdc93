#include "platform/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/fd_io.h"

namespace vantry {

DebugLogSink::DebugLogSink(std::filesystem::path path) : path_(std::move(path)) {}

DebugLogSink& DebugLogSink::shared() {
    static DebugLogSink sink(defaultPath());
    return sink;
}

std::filesystem::path DebugLogSink::defaultPath() {
    if (const char* override = std::getenv("VANTRY_DEBUG_LOG"); override && *override) {
        return override;
    }
    return "/tmp/vantry-debug.log";
}

void DebugLogSink::write(const std::string& message) {
    const std::string line = "[" + debugLogTimestamp() + "] " + message + "\n";
    std::lock_guard lock(mutex_);

    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat info {};
        // A file planted by another user is not ours to write into (they could read it).
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
            writeAllToFd(fd, line);
        }
        ::close(fd);
    }

    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string debugLogTimestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

void debugLog(const std::string& message) { DebugLogSink::shared().write(message); }

}  // namespace vantry
