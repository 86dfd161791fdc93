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

namespace {

// The message cut to at most limit bytes at a character boundary, with a note of what was
// left out.
std::string cappedMessage(const std::string& message, std::size_t limit) {
    if (message.size() <= limit) return message;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    return message.substr(0, cut) + " ... [" + std::to_string(message.size() - cut) +
           " more bytes not logged]";
}

}  // namespace

DebugLogSink::DebugLogSink(std::filesystem::path path) : DebugLogSink(std::move(path), Limits{}) {}

DebugLogSink::DebugLogSink(std::filesystem::path path, Limits limits, Clock clock)
    : path_(std::move(path)),
      limits_(limits),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

DebugLogSink& DebugLogSink::shared() {
    // Never destroyed: background threads may still log while the program exits.
    static auto* sink = new DebugLogSink(defaultPath());
    return *sink;
}

std::filesystem::path DebugLogSink::rotatedPath() const { return path_.string() + ".1"; }

int DebugLogSink::openOwnFile() const {
    // Non-blocking: opening a FIFO for writing otherwise waits for a reader, so one planted
    // at the path would hang the first log line before the check below could refuse it. A
    // device never becomes the controlling terminal, and a link or a folder fails the open.
    const int fd = ::open(
        path_.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    // Only a regular file of ours is written into: a FIFO or a device could block or swallow
    // the lines, and a file planted by another user could be read by them.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    // Writes to our own file block as they always do.
    ::fcntl(fd, F_SETFL, O_APPEND);
    if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    return fd;
}

std::filesystem::path DebugLogSink::defaultPath() {
    if (const char* override = std::getenv("VANTRY_DEBUG_LOG"); override && *override) {
        return override;
    }
    return "/tmp/vantry-debug.log";
}

void DebugLogSink::write(const std::string& message) {
    const std::string text = cappedMessage(message, limits_.maxMessageBytes);
    const std::string line = "[" + debugLogTimestamp() + "] " + text + "\n";
    std::lock_guard lock(mutex_);

    int fd = openOwnFile();
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) + line.size() > limits_.maxFileBytes) {
        // rename replaces whatever sits at the old copy's name, a link included, without
        // following it. Where that is refused (someone else's file in a shared folder),
        // the file starts over instead, so it stays bounded either way.
        if (::rename(path_.c_str(), rotatedPath().c_str()) == 0) {
            ::close(fd);
            fd = openOwnFile();
        } else {
            ::ftruncate(fd, 0);
        }
    }
    if (fd >= 0) {
        writeAllToFd(fd, line);
        ::close(fd);
    }

    print(text);
}

void DebugLogSink::print(const std::string& text) {
    const auto now = clock_();
    if (!windowOpen_ || now - windowStart_ >= limits_.printWindow) {
        windowOpen_ = true;
        windowStart_ = now;
        windowLines_ = 0;
        windowBytes_ = 0;
        windowSpent_ = false;
    }
    // Once a line is dropped the window takes nothing more, so the summary comes after the
    // flood rather than inside it.
    if (windowSpent_ || windowLines_ + 1 > limits_.maxPrintedLinesPerWindow ||
        windowBytes_ + text.size() + 1 > limits_.maxPrintedBytesPerWindow) {
        windowSpent_ = true;
        ++dropped_;
        return;
    }
    std::string out;
    if (dropped_ > 0) {
        out = "[Vantry] " + std::to_string(dropped_) + (dropped_ == 1 ? " line" : " lines") +
              " dropped\n";
        dropped_ = 0;
    }
    out += text;
    out += '\n';
    windowLines_ += 1;
    windowBytes_ += out.size();
    std::fwrite(out.data(), 1, out.size(), stdout);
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
