#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inotify_tree_watcher.h"

namespace vantry {

// Decides which file-system changes below a project folder are worth reporting: source and
// text files, not build output, dependency folders, lock files or logs. The ignore patterns
// look only at the part of a path below the watched folder, so a project that itself lives
// in a folder named "build" or "dist" is watched like any other.
//
// A value type without state besides the watched folder; safe to copy to any thread.
class FSEventFilter {
  public:
    // clang-format off
    // A pattern that begins with "*" is a file-name suffix; every other one is a path
    // component.
    static constexpr std::array<std::string_view, 15> ignorePatterns{
        "node_modules", ".git", ".next", ".nuxt", "dist", "build", ".cache", ".turbo",
        "__pycache__", ".DS_Store", "*.log", "*.lock", "package-lock.json", "yarn.lock",
        "pnpm-lock.yaml"};

    // Lower-case extensions of the files to keep.
    static constexpr std::array<std::string_view, 26> watchExtensions{
        "js", "jsx", "ts", "tsx", "css", "scss", "sass", "less", "html", "htm", "json", "md",
        "mdx", "vue", "svelte", "py", "rb", "go", "rs", "swift", "kt", "java", "c", "cpp", "h",
        "hpp"};
    // clang-format on

    explicit FSEventFilter(std::string watchPath);

    const std::string& watchPath() const { return watchPath_; }

    // The path filter. path is absolute; a path that is not below the watched folder is
    // judged as a whole. May look at the file system: a path without an extension is kept
    // only while something exists there.
    bool shouldProcess(const std::string& path) const;

    // Whether a folder (relative to the watched folder, "" for the folder itself) lies in an
    // ignored part of the tree, so that it is not worth watching at all.
    bool isIgnoredFolder(std::string_view relativeFolder) const;

    // The paths of one batch worth reporting, in batch order: changed files (created,
    // removed, renamed or modified) that pass shouldProcess. A lost-events batch reports the
    // watched folder itself, so the listeners look at everything again.
    std::vector<std::string> acceptedPaths(const std::vector<TreeEvent>& batch) const;

    // The text after the last "." of the last path component; empty when there is none or
    // when the name only begins with a dot (".env").
    static std::string pathExtension(std::string_view path);

  private:
    // The part of path below the watched folder, with a leading "/", or path itself when it
    // lies elsewhere.
    std::string_view relativeWithSlash(std::string_view path) const;

    std::string watchPath_;
};

}  // namespace vantry
