#include "platform/file_set_replacement.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/debug_log.h"
#include "platform/fd_io.h"

namespace vantry {

namespace {

std::string describeError(int error) { return std::generic_category().message(error); }

std::string uniqueName(const char* prefix) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", g_random_int(), g_random_int());
    return std::string(prefix) + suffix;
}

// A new file of a fresh name in the folder, for writing; its name goes to `name`.
UniqueFd createUnique(int folder, const char* prefix, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = uniqueName(prefix);
        // 0666 lets the umask decide, as for any newly created file.
        UniqueFd fd(::openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

// Gives a freshly written file the old file's permission bits and, where allowed, owner,
// then closes it; false (errno set) when the bytes may not all have reached the file.
bool finishCopy(UniqueFd fd, const struct stat* old) {
    if (old) {
        if (::fchmod(fd.get(), old->st_mode & 07777) != 0) return false;
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            // Only possible for a privileged user; otherwise the new owner stands.
            if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            }
        }
    }
    // After EINTR the descriptor is closed on Linux and the data stands.
    return ::close(fd.release()) == 0 || errno == EINTR;
}

}  // namespace

FileSetReplacement::FileSetReplacement(const ContainedTree& tree) : tree_(tree) {}

FileSetReplacement::~FileSetReplacement() { removeLeftovers(); }

void FileSetReplacement::add(std::string label, const ContainedTree::Place& place,
                             SharedBytes bytes) {
    for (const auto& entry : entries_) {
        // Two tracked paths may lead to one file (a link and its target).
        if (entry.folder == place.folder && entry.name == place.name) return;
    }
    entries_.push_back({std::move(label), place.folder, place.name, std::move(bytes), {}, {}});
}

std::optional<FileSetReplacement::Failure> FileSetReplacement::stage() {
    for (auto& entry : entries_) {
        if (auto failure = stageOne(entry)) {
            removeLeftovers();
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<FileSetReplacement::Failure> FileSetReplacement::stageOne(Entry& entry) {
    const auto failure = [&entry](int error) { return Failure{entry.label, describeError(error)}; };
    const UniqueFd folder = tree_.openFolder(entry.folder);
    if (!folder) return failure(errno);

    struct stat old {};
    bool existed = false;
    if (::fstatat(folder.get(), entry.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(old.st_mode)) return Failure{entry.label, "It is a symbolic link"};
        if (S_ISDIR(old.st_mode)) return failure(EISDIR);
        if (!S_ISREG(old.st_mode)) return Failure{entry.label, "It is not a regular file"};
        existed = true;
    } else if (errno != ENOENT) {
        return failure(errno);
    }

    std::string temporary;
    UniqueFd staged = createUnique(folder.get(), ".vantry-restore-", temporary);
    if (!staged) return failure(errno);
    entry.temporary = temporary;
    if (!writeAllToFd(staged.get(), entry.bytes.view()) ||
        !finishCopy(std::move(staged), existed ? &old : nullptr))
        return failure(errno);
    if (!existed) return std::nullopt;

    // The way back: a second name for the old file costs no space; where the file system
    // has no hard links, a copy does.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string backup = uniqueName(".vantry-backup-");
        if (::linkat(folder.get(), entry.name.c_str(), folder.get(), backup.c_str(), 0) == 0) {
            entry.backup = std::move(backup);
            return std::nullopt;
        }
        if (errno != EEXIST) break;
    }
    const UniqueFd source(
        ::openat(folder.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) return failure(errno);
    std::string backup;
    UniqueFd copy = createUnique(folder.get(), ".vantry-backup-", backup);
    if (!copy) return failure(errno);
    entry.backup = backup;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failure(errno);
        if (count == 0) break;
        if (!writeAllToFd(copy.get(), std::string_view(buffer, static_cast<std::size_t>(count))))
            return failure(errno);
    }
    if (!finishCopy(std::move(copy), &old)) return failure(errno);
    return std::nullopt;
}

std::optional<FileSetReplacement::Failure> FileSetReplacement::commit() {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        Entry& entry = entries_[index];
        const UniqueFd folder = tree_.openFolder(entry.folder);
        if (!folder || ::renameat(folder.get(), entry.temporary.c_str(), folder.get(),
                                  entry.name.c_str()) != 0) {
            Failure failure{entry.label, describeError(errno)};
            putBack(index);
            removeLeftovers();
            return failure;
        }
        entry.temporary.clear();  // it is the file now
    }
    removeLeftovers();  // the backups are no longer needed
    return std::nullopt;
}

// Undoes the first `count` replacements, newest first.
void FileSetReplacement::putBack(std::size_t count) {
    while (count > 0) {
        Entry& entry = entries_[--count];
        const UniqueFd folder = tree_.openFolder(entry.folder);
        const bool restored =
            folder && (entry.backup.empty() ? ::unlinkat(folder.get(), entry.name.c_str(), 0) == 0
                                            : ::renameat(folder.get(), entry.backup.c_str(),
                                                         folder.get(), entry.name.c_str()) == 0);
        if (restored) {
            entry.backup.clear();
        } else if (!entry.backup.empty()) {
            // Kept where it is rather than lost.
            debugLog("[Vantry] Could not put back " + entry.label + ": " + describeError(errno) +
                     "; its earlier content is kept in " + entry.folder + "/" + entry.backup);
            entry.backup.clear();
        }
    }
}

void FileSetReplacement::removeLeftovers() {
    for (auto& entry : entries_) {
        for (std::string* name : {&entry.temporary, &entry.backup}) {
            if (name->empty()) continue;
            if (const UniqueFd folder = tree_.openFolder(entry.folder))
                ::unlinkat(folder.get(), name->c_str(), 0);
            name->clear();
        }
    }
}

}  // namespace vantry
