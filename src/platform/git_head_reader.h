#pragma once

#include <optional>
#include <string>

namespace vantry {

// Tells which commit HEAD names by reading the repository's own files (HEAD, the loose ref,
// packed-refs), without starting git: cheap enough to ask before every refresh whether
// HEAD moved. Follows a ".git" file to its folder and a linked worktree to the shared refs.
// None when it cannot tell for sure (not a repository, a branch without commits yet, a ref
// store it does not read): the caller then asks git.
namespace GitHeadReader {

std::optional<std::string> currentHead(const std::string& workTree);

}  // namespace GitHeadReader

}  // namespace vantry
