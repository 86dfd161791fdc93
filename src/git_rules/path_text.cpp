#include "git_rules/path_text.h"

#include <glib.h>

#include <memory>

namespace vantry {

std::string fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : path.substr(0, slash));
}

std::string lowerCasedExtension(std::string_view path) {
    const std::string name = fileNameOf(path);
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
