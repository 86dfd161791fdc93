/*
 * Makes sure a pattern stands in a repository's .git/info/exclude, appending it only when no line
 * there matches. The path is walked one directory at a time, each opened relative to the
 * descriptor of its parent, and the file found at the end is read whole before the decision to
 * write. Any step that fails ends the call with false.
 */
#include "git/git_info_exclude.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "platform/file_descriptor.h"
#include "platform/text_split.h"

namespace vantry {

namespace {

// The same folder, written with or without its leading and trailing slash.
std::string_view bare(std::string_view pattern) {
    // At most one slash goes from each end, so "/.vantry/", ".vantry/" and "/.vantry" all compare
    // as ".vantry".
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (pattern.ends_with('/')) pattern.remove_suffix(1);
    return pattern;
}

bool listed(const std::string& contents, std::string_view pattern) {
    for (const auto line : split(contents, '\n'))
        if (bare(trimmed(line)) == bare(pattern)) return true;
    return false;
}

}  // namespace

bool GitInfoExclude::ensureListed(const std::string& repositoryFolder, std::string_view pattern) {
    // O_NOFOLLOW judges only the last part of a path, which is why .git, info and exclude are
    // opened singly. The repository folder itself may be a link.
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const FileDescriptor repository(
        ::open(repositoryFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!repository.valid()) return false;
    const FileDescriptor git(::openat(repository.get(), ".git", folderFlags));
    if (!git.valid()) return false;
    // An existing "info" is accepted here whatever it is; the open below then insists on a real
    // directory.
    if (::mkdirat(git.get(), "info", 0755) != 0 && errno != EEXIST) return false;
    const FileDescriptor info(::openat(git.get(), "info", folderFlags));
    if (!info.valid()) return false;
    const FileDescriptor exclude(::openat(
        info.get(), "exclude", O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!exclude.valid()) return false;

    struct stat status {};
    if (::fstat(exclude.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::string contents;
    char buffer[4096];
    // The read offset is the length gathered so far, so a retry after EINTR resumes at the same
    // byte.
    for (ssize_t n; (n = ::pread(exclude.get(), buffer, sizeof(buffer),
                                 static_cast<off_t>(contents.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        contents.append(buffer, static_cast<size_t>(n));
    }
    if (listed(contents, pattern)) return true;

    // After a last line "*.log" without a newline, "\n/.vantry/\n" is written, so the two patterns
    // don't merge.
    std::string addition = contents.empty() || contents.ends_with('\n') ? "" : "\n";
    addition += std::string(pattern) + "\n";
    return writeAllToFd(exclude.get(), addition);
}

}  // namespace vantry
