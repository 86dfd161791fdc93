#include "project/project_file.h"

#include <glib.h>

#include <utility>

namespace vantry {

namespace {

// Lower-cased the same way whatever the user's locale, so an extension never depends on it.
std::string lowerCased(const std::string& text) {
    std::string lower;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        char buffer[6];
        lower.append(buffer, g_unichar_to_utf8(g_unichar_tolower(g_utf8_get_char(p)), buffer));
    }
    return lower;
}

}  // namespace

ProjectFile ProjectFile::fromRelativePath(std::string relativePath) {
    ProjectFile file;
    const auto slash = relativePath.rfind('/');
    file.fileName = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    const auto dot = file.fileName.rfind('.');
    // A name that only starts with "." (".env") has no extension.
    if (dot != std::string::npos && dot > 0)
        file.fileExtension = lowerCased(file.fileName.substr(dot + 1));
    file.relativePath = std::move(relativePath);
    return file;
}

}  // namespace vantry
