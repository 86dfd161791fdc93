#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace vantry {

// Where debugLog's lines go: a file that is appended to, plus standard output. The file is
// opened without following symlinks, without waiting (a FIFO planted at the path would
// otherwise hold the first line) and created private (0600), since it carries prompts and
// git output and lives under a fixed name in a shared /tmp. Anything there but a regular
// file of ours is left alone, and the lines go to standard output only.
//
// A page's console or a child's standard error can write without end, so the log is
// bounded: a message longer than the line limit is cut (and says how much was left out),
// in the file and on standard output alike; a file that would grow past the file limit is
// moved to "<path>.1" (replacing the older copy) before a fresh file is started; and
// standard output takes at most so many lines and bytes per window of time. A flood past
// that is not copied there: the first line printed in a later window is preceded by one
// line saying how many were dropped.
class DebugLogSink {
  public:
    struct Limits {
        std::size_t maxMessageBytes = 16 * 1024;
        std::uintmax_t maxFileBytes = 10 * 1024 * 1024;
        std::chrono::milliseconds printWindow{1000};
        std::size_t maxPrintedLinesPerWindow = 200;
        std::size_t maxPrintedBytesPerWindow = 64 * 1024;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit DebugLogSink(std::filesystem::path path);
    // clock tells the time for the standard-output windows; the steady clock by default.
    DebugLogSink(std::filesystem::path path, Limits limits, Clock clock = {});

    // The process-wide sink: $VANTRY_DEBUG_LOG when set, else /tmp/vantry-debug.log.
    static DebugLogSink& shared();
    static std::filesystem::path defaultPath();

    // Appends "[timestamp] message\n" to the file and "message\n" to standard output.
    void write(const std::string& message);

    const std::filesystem::path& path() const { return path_; }
    // Where the previous file goes when the log is rotated.
    std::filesystem::path rotatedPath() const;

  private:
    // Opens the file for appending when it is a regular file of ours; -1 otherwise.
    int openOwnFile() const;
    // Writes the text to standard output unless this window's share is spent. Under mutex_.
    void print(const std::string& text);

    std::filesystem::path path_;
    Limits limits_;
    Clock clock_;
    std::mutex mutex_;
    // The standard-output window: when it began, what it took, what it dropped since.
    std::chrono::steady_clock::time_point windowStart_{};
    bool windowOpen_ = false;
    std::size_t windowLines_ = 0;
    std::size_t windowBytes_ = 0;
    bool windowSpent_ = false;
    std::size_t dropped_ = 0;
};

// The timestamp form of the log: ISO 8601, UTC, whole seconds, trailing Z.
std::string debugLogTimestamp();

// The one logging function. Callable from any thread; never fails.
void debugLog(const std::string& message);

}  // namespace vantry
