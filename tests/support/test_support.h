#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace vantry::test {

// Runs the default main context until the condition holds or the deadline passes.
// Returns whether the condition held.
bool runMainLoopUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the default main context for a while (lets queued and delayed work happen).
void runMainLoopFor(std::chrono::milliseconds duration);

// A temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& contents);
std::string readFile(const std::filesystem::path& file);

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int freeLoopbackPort();

}  // namespace vantry::test
