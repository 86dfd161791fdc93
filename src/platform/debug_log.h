#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace vantry {

// Where debugLog's lines go: a file that is appended to, plus standard output. The file is
// opened without following symlinks and created private (0600), since it carries prompts
// and git output and lives under a fixed name in a shared /tmp.
//
// A page's console or a child's standard error can write without end, so the log is
// bounded: a message longer than the line limit is cut (and says how much was left out),
// and a file that would grow past the file limit is moved to "<path>.1" (replacing the
// older copy) before a fresh file is started.
class DebugLogSink {
  public:
    struct Limits {
        std::size_t maxMessageBytes = 16 * 1024;
        std::uintmax_t maxFileBytes = 10 * 1024 * 1024;
    };

    explicit DebugLogSink(std::filesystem::path path);
    DebugLogSink(std::filesystem::path path, Limits limits);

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

    std::filesystem::path path_;
    Limits limits_;
    std::mutex mutex_;
};

// The timestamp form of the log: ISO 8601, UTC, whole seconds, trailing Z.
std::string debugLogTimestamp();

// The one logging function. Callable from any thread; never fails.
void debugLog(const std::string& message);

}  // namespace vantry
