#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

class GitCancellation;

// The git commands of the start screen: the origin of a folder, a shallow clone and the
// pull before an existing copy opens. git never prompts (nobody could answer), uses only
// Vantry's own credential helper for GitHub, and never looks above the folder it is given
// for a repository. Clone and pull block: run them off the main thread.
namespace RepositoryGit {

struct Limits {
    std::chrono::milliseconds origin{std::chrono::seconds(5)};
    std::chrono::milliseconds clone{std::chrono::minutes(30)};
    std::chrono::milliseconds pull{std::chrono::minutes(10)};
};

// The "-c" options of a clone or pull: the user's own credential helpers reset for this
// command, and Vantry's helper for the GitHub host when it is installed.
std::vector<std::string> credentialOptions();

// The environment that keeps git from taking a repository above the folder for this one.
std::map<std::string, std::string> stopAtFolder(const std::string& folder);

// "git remote get-url origin" in the folder, trimmed; none when git cannot start, fails
// or the folder holds no repository of its own. Short and local: may run on the main thread.
std::optional<std::string> remoteOriginURL(const std::string& folder,
                                           std::chrono::milliseconds timeout = Limits{}.origin);

// Clones the URL one commit deep into the destination (an absolute path whose parent
// exists). Returns none on success, else the sentence for the user; the details go to the
// log, with credentials in URLs left out.
std::optional<std::string> clone(const std::string& url, const std::string& destination,
                                 std::chrono::milliseconds timeout,
                                 const std::shared_ptr<GitCancellation>& cancellation);

// Fast-forwards the folder's repository from its upstream. Returns whether it succeeded;
// the details go to the log.
bool pull(const std::string& folder, std::chrono::milliseconds timeout,
          const std::shared_ptr<GitCancellation>& cancellation);

}  // namespace RepositoryGit

}  // namespace vantry
