#pragma once

#include <string>

#include "clone/folder_request.h"

namespace vantry {

struct GitHubRepo;

// What a clone may be given and the sentences the clone flow shows. A repository's name
// becomes a folder and its clone URL reaches git's command line, and both come from
// GitHub's answer: they are checked before git sees them.
namespace CloneRules {

inline constexpr const char* cloneFailedText = "Clone failed";
inline constexpr const char* pullFailedText = "Pull failed, opening existing version";

// One plain folder name: letters, digits, '.', '_' and '-' only, and neither ".", ".." nor
// ".git" (in any case), so the clone lands exactly one level below the chosen folder, in a
// folder of its own.
bool isPlainRepositoryName(const std::string& name);

// An https URL with a host; a file URL too when allowFileUrls (tests clone local bare
// repositories). Anything else, such as a text starting with '-' that git would read as
// an option, is refused.
bool isAcceptedCloneUrl(const std::string& url, bool allowFileUrls);

// The folder panel of a clone: "Choose where to clone '<name>'", confirmed by "Clone Here",
// new folders allowed.
FolderRequest cloneLocationRequest(const GitHubRepo& repo);

// "Folder '<name>' already exists at this location".
std::string alreadyExistsText(const std::string& name);

// "Clone failed: " and why git could not be started.
std::string launchFailedText(const std::string& reason);

// True when anything is at the path, a dangling symbolic link included.
bool somethingExistsAt(const std::string& path);

}  // namespace CloneRules

}  // namespace vantry
