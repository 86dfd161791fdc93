#include "prompt/upload_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_io.h"
#include "platform/file_descriptor.h"

namespace vantry {

namespace {

// How many names one second may take before a drop gives up.
constexpr int maxAttempts = 1000;

// Opens the folder `name` inside `parent`, making it first when it is missing. A link in
// its place is not followed, so the open fails for it.
int openChildFolder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::string UploadFolder::fileName(std::int64_t secondsSince1970, int attempt) {
    std::string name = "drop-" + std::to_string(secondsSince1970);
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name + ".png";
}

std::optional<std::filesystem::path> UploadFolder::saveImage(const std::string& projectPath,
                                                             std::string_view pngData,
                                                             std::int64_t secondsSince1970) {
    // Without a project there is no folder to keep the image in; a relative path would
    // land wherever the application happens to run.
    if (projectPath.empty() || projectPath.front() != '/') return std::nullopt;

    FileDescriptor project(::open(projectPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!project.valid()) return std::nullopt;
    FileDescriptor hidden(openChildFolder(project.get(), ".vantry"));
    if (!hidden.valid()) return std::nullopt;
    FileDescriptor uploads(openChildFolder(hidden.get(), "uploads"));
    if (!uploads.valid()) return std::nullopt;

    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string name = fileName(secondsSince1970, attempt);
        FileDescriptor file(::openat(uploads.get(), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid()) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        if (!writeAllToFd(file.get(), std::string(pngData))) {
            ::unlinkat(uploads.get(), name.c_str(), 0);
            return std::nullopt;
        }
        return std::filesystem::path(projectPath) / relativePath / name;
    }
    return std::nullopt;
}

}  // namespace vantry
