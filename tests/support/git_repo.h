#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantry::test {

// Real git repositories for tests. A fresh machine has no git identity, so the first call
// puts an author and committer into the environment.

// Runs git (through Vantry's own runner) in the folder and returns what it printed, both
// streams; a failure fails the calling test unless it may fail.
std::string git(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                bool mayFail = false);

// A new repository on branch main, or a bare one.
void gitInit(const std::filesystem::path& folder);
void gitInitBare(const std::filesystem::path& folder);
// Stages everything and commits it.
void gitCommitAll(const std::filesystem::path& folder, const std::string& message);
// The full hash HEAD names.
std::string gitHead(const std::filesystem::path& folder);

}  // namespace vantry::test
