#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantry {

// The unified diff that shows one entry of the changed-files list against the last
// commit, as git prints it.
namespace WorkingTreeDiff {

// A changed file's diff against HEAD, staged changes or not; for a file renamed in the
// index, the rename with its changes. A new file git does not track yet shows whole, every
// line added; a new folder (a path ending in "/") shows each new file in it so, each hunk
// header naming its file. Empty when there is nothing to show (no change, an ignored path,
// or a failure). Runs git, blocking: off the main thread.
std::string unifiedDiff(const std::string& folder, const std::string& path);

// The same diff handed to the sink in pieces as git prints it, so that a reader that keeps
// only what it shows never holds the whole of a huge file. Nothing is handed over when there
// is nothing to show.
void unifiedDiff(const std::string& folder, const std::string& path,
                 const std::function<void(std::string_view bytes)>& sink);

}  // namespace WorkingTreeDiff

}  // namespace vantry
