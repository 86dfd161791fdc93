#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantry {

// The user defaults: one JSON object in one file, each key a value. Every change rewrites
// the file atomically (a temporary file in the same folder, flushed to disk, then renamed
// over the old one), so a crash never leaves half a file. A file that cannot be parsed is
// reported in the debug log and kept aside (renamed with a ".corrupt" suffix) before the
// first write replaces it, never overwritten blindly. The file is read on first use.
// Safe from any thread.
class DefaultsStore {
  public:
    explicit DefaultsStore(std::filesystem::path file);

    // The process-wide store at $XDG_CONFIG_HOME/Vantry/defaults.json.
    static DefaultsStore& standard();

    std::optional<nlohmann::json> value(const std::string& key) const;
    // Returns false when the change could not be made durable, with the reason in error:
    // a value that cannot be written as JSON (text that is not UTF-8) is refused and not
    // kept; when only the file could not be written, the change is kept in memory.
    bool setValue(const std::string& key, nlohmann::json value, std::string* error = nullptr);
    bool removeValue(const std::string& key, std::string* error = nullptr);

    const std::filesystem::path& file() const { return file_; }

  private:
    void loadLocked() const;
    bool saveLocked(std::string* error);
    bool setAsideUnreadableFileLocked(std::string* error);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable bool loadedFileWasCorrupt_ = false;
    mutable nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace vantry
