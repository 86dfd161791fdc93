/*
 * Sorts file-system events into those worth reporting and those to drop. A batch enters through
 * acceptedPaths, which picks out file changes and puts each path to shouldProcess: ignore patterns
 * first, on the part below the watched folder, then the extension. isIgnoredFolder applies the
 * component patterns alone, so whole folders can be left unwatched. The object changes nothing
 * after construction.
 */
#include "tracking/fs_event_filter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace vantry {

namespace {

bool hasComponent(std::string_view slashPath, std::string_view component) {
    const std::size_t length = component.size() + 1;
    for (std::size_t at = slashPath.find('/'); at != std::string_view::npos;
         at = slashPath.find('/', at + 1)) {
        if (slashPath.compare(at + 1, component.size(), component) != 0) continue;
        if (at + length == slashPath.size() || slashPath[at + length] == '/') return true;
    }
    return false;
}

// stat follows symbolic links, so a link whose target is gone counts as absent, as does a path
// that cannot be examined.
bool existsAt(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// Trailing slashes go so that the remainder cut off in relativeWithSlash starts with "/"; the root
// itself keeps its one.
FSEventFilter::FSEventFilter(std::string watchPath) : watchPath_(std::move(watchPath)) {
    while (watchPath_.size() > 1 && watchPath_.back() == '/') watchPath_.pop_back();
}

std::string_view FSEventFilter::relativeWithSlash(std::string_view path) const {
    if (watchPath_.empty() || watchPath_ == "/") return path;
    // The character after the prefix must be a slash: with "/p/app" watched, "/p/app/x.ts" gives
    // "/x.ts", while "/p/apple/x.ts" is returned whole. The result is a view into the caller's
    // path.
    if (path.size() >= watchPath_.size() && path.compare(0, watchPath_.size(), watchPath_) == 0 &&
        (path.size() == watchPath_.size() || path[watchPath_.size()] == '/')) {
        return path.substr(watchPath_.size());
    }
    return path;
}

bool FSEventFilter::shouldProcess(const std::string& path) const {
    const std::string_view relative = relativeWithSlash(path);
    for (std::string_view pattern : ignorePatterns) {
        if (pattern.starts_with('*')) {
            // "*.log" drops every name ending in ".log".
            const std::string suffix = "." + std::string(pattern.substr(2));
            if (relative.ends_with(suffix)) return false;
        } else if (hasComponent(relative, pattern)) {
            return false;
        }
    }

    // Ignore patterns have already had their say, so package-lock.json is dropped although json is
    // a kept extension. Lower-casing lets A.TSX match "tsx".
    std::string extension = pathExtension(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension.empty()) return existsAt(path);  // a removed makefile is no longer a source
    // The disk is not consulted here, so the removal of a source file is still reported.
    return std::find(watchExtensions.begin(), watchExtensions.end(), extension) !=
           watchExtensions.end();
}

bool FSEventFilter::isIgnoredFolder(std::string_view relativeFolder) const {
    // The added slash lets the first component match too; "" becomes "/", which matches no
    // pattern.
    const std::string slashPath = "/" + std::string(relativeFolder);
    for (std::string_view pattern : ignorePatterns) {
        if (!pattern.starts_with('*') && hasComponent(slashPath, pattern)) return true;
    }
    return false;
}

std::vector<std::string> FSEventFilter::acceptedPaths(const std::vector<TreeEvent>& batch) const {
    constexpr std::uint32_t changes =
        TreeEvent::created | TreeEvent::removed | TreeEvent::renamed | TreeEvent::modified;
    std::vector<std::string> paths;
    bool wholeTree = false;
    for (const auto& event : batch) {
        // Lost events skip the filter and add the watched folder once per batch. Other events in
        // the batch are still handled, and a path that occurs twice is returned twice.
        if (event.flags & TreeEvent::overflow) {
            if (!wholeTree) paths.push_back(watchPath_);
            wholeTree = true;
            continue;
        }
        // Folders' own events are dropped: their files report through their own events.
        if (!(event.flags & TreeEvent::isFile) || !(event.flags & changes)) continue;
        if (shouldProcess(event.path)) paths.push_back(event.path);
    }
    return paths;
}

std::string FSEventFilter::pathExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden file: ".env" gives nothing, "b.test.ts" gives "ts".
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace vantry
