#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace vantry {

// Where debugLog's lines go: a file that is only ever appended to, plus standard output.
// The file is opened without following symlinks and created private (0600), since it
// carries prompts and git output and lives under a fixed name in a shared /tmp.
class DebugLogSink {
  public:
    explicit DebugLogSink(std::filesystem::path path);

    // The process-wide sink: $VANTRY_DEBUG_LOG when set, else /tmp/vantry-debug.log.
    static DebugLogSink& shared();
    static std::filesystem::path defaultPath();

    // Appends "[timestamp] message\n" to the file and "message\n" to standard output.
    void write(const std::string& message);

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::mutex mutex_;
};

// The timestamp form of the log: ISO 8601, UTC, whole seconds, trailing Z.
std::string debugLogTimestamp();

// The one logging function. Callable from any thread; never fails.
void debugLog(const std::string& message);

}  // namespace vantry
