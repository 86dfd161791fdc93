#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The repository's own list of ignored paths, .git/info/exclude: never committed, never
// shared, so Vantry can keep its own folder out of the user's commits without touching
// their .gitignore.
class GitInfoExclude {
  public:
    // Vantry's folder in the project (dropped images are saved under it).
    static constexpr std::string_view vantryFolderPattern = "/.vantry/";

    // Appends the pattern to .git/info/exclude of the repository at the folder unless a
    // line there already names the same folder; creates info/ and the file when missing.
    // Never follows a symbolic link: .git, info or exclude being a link leaves everything as
    // it is. Returns whether the pattern is listed afterwards. Any thread; quick.
    static bool ensureListed(const std::string& repositoryFolder, std::string_view pattern);
};

}  // namespace vantry
