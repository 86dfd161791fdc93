#include "git_rules/path_text.h"

#include <glib.h>

#include <memory>

namespace vantry {

namespace {

// The path without the "/" that ends a folder's path.
std::string_view bare(std::string_view path) {
    return path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

std::string fileNameOf(std::string_view path) {
    const auto slash = bare(path).rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const auto slash = bare(path).rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : path.substr(0, slash));
}

std::string lowerCasedExtension(std::string_view path) {
    const std::string name = fileNameOf(path);
    if (name.ends_with('/')) return {};
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::string extension = name.substr(dot + 1);
    // File names are bytes: a name that is not UTF-8 is lower-cased as far as it can be read.
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(extension.data(), static_cast<gssize>(extension.size())), g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(valid.get(), -1), g_free);
    return lower.get();
}

}  // namespace vantry
