/*
 * Checks that a relative path leads to an entry inside a root folder, then hands that entry to
 * GIO's trash. The text of the path is checked first, then its parent folder with links resolved,
 * so neither ".." nor a link can lead outside.
 */
#include "platform/desktop_trash.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vantry::DesktopTrash {

namespace fs = std::filesystem;

namespace {

Outcome refused(std::string reason) { return {.moved = false, .reason = std::move(reason)}; }

// Whether the relative path stays below where it starts: no root, no "." or "..".
bool staysBelow(const fs::path& relative) {
    if (relative.empty() || relative.has_root_path()) return false;
    for (const auto& part : relative) {
        if (part == "." || part == "..") return false;
    }
    return true;
}

// Compares whole path components, not characters: /w/app2/x is not within /w/app, because "app2"
// differs from "app". A path is within itself.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

}  // namespace

Outcome moveToTrash(const std::string& root, const std::string& relativePath) {
    // With "docs/" the filename would be empty and the entry would become the folder's own path;
    // trimmed to "docs", it names the entry.
    std::string trimmed = relativePath;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const fs::path relative(trimmed);
    if (!staysBelow(relative)) return refused("it is not inside the project");

    // The folders on the way may be links that stay inside the project; the entry itself is
    // never followed.
    std::error_code error;
    const fs::path realRoot = fs::canonical(root, error);
    if (error) return refused(error.message());
    const fs::path realFolder = fs::canonical(fs::path(root) / relative.parent_path(), error);
    if (error) return refused(error.message());
    if (!isWithin(realFolder, realRoot)) return refused("it is not inside the project");
    // Only the parent was resolved, so a link as the last component is itself what gets trashed.
    const fs::path entry = realFolder / relative.filename();
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return refused(std::strerror(errno));

    GFile* file = g_file_new_for_path(entry.c_str());
    GError* failure = nullptr;
    const bool moved = g_file_trash(file, nullptr, &failure);
    g_object_unref(file);
    if (moved) return {.moved = true, .reason = {}};
    std::string reason = failure ? failure->message : "the trash did not answer";
    if (failure) g_error_free(failure);
    return refused(std::move(reason));
}

}  // namespace vantry::DesktopTrash
