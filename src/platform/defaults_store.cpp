/*
 * Keeps one JSON object in memory and mirrors it to a file, with a single mutex around both.
 * Lookups and changes take the lock and then call loadLocked(), which reads the file the first
 * time only; the helpers ending in Locked rely on the caller holding mutex_. A change edits
 * values_ first, then saveLocked() writes the whole object to a temporary file, flushes it and
 * renames it over the old one. A file that could not be read or parsed only sets
 * loadedFileWasCorrupt_ at load time; the move aside waits for the next save.
 */
#include "platform/defaults_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/fd_io.h"
#include "platform/xdg_paths.h"

namespace vantry {

namespace {

std::string describeErrno(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Reads the whole file. Returns false with errno set on failure.
bool readWholeFile(const std::filesystem::path& path, std::string& contents) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    contents.clear();
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // close() may overwrite errno, and loadLocked() decides by errno whether the file was
            // merely absent.
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

// Renames without replacing an existing file. Returns 0, or an errno value.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean the flag itself is not supported here; any other error, EEXIST included, is a
    // real answer for the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system cannot refuse to replace; check first (a narrow race, same user only).
    struct stat info {};
    // lstat, so that even a dangling link counts as a taken name.
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

DefaultsStore::DefaultsStore(std::filesystem::path file) : file_(std::move(file)) {}

DefaultsStore& DefaultsStore::standard() {
    static DefaultsStore store(XdgPaths::appConfigDir() / "defaults.json");
    return store;
}

std::optional<nlohmann::json> DefaultsStore::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

bool DefaultsStore::setValue(const std::string& key, nlohmann::json value, std::string* error) {
    // Refuse what could never be written, before it can poison every later save.
    try {
        (void)value.dump();
    } catch (const nlohmann::json::exception& exception) {
        setError(error, exception.what());
        return false;
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    // Changed in memory before saving: after a failed save the value stays, and the next
    // successful save writes it along with the rest.
    values_[key] = std::move(value);
    return saveLocked(error);
}

bool DefaultsStore::removeValue(const std::string& key, std::string* error) {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (!values_.contains(key)) return true;
    values_.erase(key);
    return saveLocked(error);
}

void DefaultsStore::loadLocked() const {
    if (loaded_) return;
    // Set before the read, so a failed read is not repeated and later calls work from memory.
    loaded_ = true;
    values_ = nlohmann::json::object();

    std::string contents;
    if (!readWholeFile(file_, contents)) {
        const int reason = errno;
        if (reason == ENOENT || reason == ENOTDIR) return;  // nothing there to lose
        debugLog("[Vantry] Could not read the defaults file " + file_.string() + " (" +
                 std::strerror(reason) + "); starting with empty defaults, the file is kept aside");
        // A read failure such as EACCES is treated like broken JSON: the next save moves the file
        // aside first.
        loadedFileWasCorrupt_ = true;
        return;
    }

    std::string reason;
    try {
        nlohmann::json parsed = nlohmann::json::parse(contents);
        if (parsed.is_object()) {
            values_ = std::move(parsed);
            return;
        }
        // Valid JSON such as [1, 2] ends up here too, since lookups by key need an object.
        reason = "not a JSON object";
    } catch (const nlohmann::json::exception& exception) {
        reason = exception.what();
    }
    debugLog("[Vantry] The defaults file " + file_.string() + " could not be parsed (" + reason +
             "); starting with empty defaults, the file is kept aside");
    loadedFileWasCorrupt_ = true;
}

bool DefaultsStore::setAsideUnreadableFileLocked(std::string* error) {
    const std::string base = file_.string() + ".corrupt";
    // For defaults.json the names tried are defaults.json.corrupt, then defaults.json.corrupt-2 up
    // to -100; only a name already taken leads to the next one.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path aside =
            attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int result = renameNoReplace(file_, aside);
        if (result == 0) {
            debugLog("[Vantry] Kept the unreadable defaults file as " + aside.string());
            return true;
        }
        if (result == ENOENT) return true;  // gone meanwhile: nothing left to protect
        if (result != EEXIST) {
            setError(error, describeErrno("could not keep aside", file_, result));
            return false;
        }
    }
    setError(error, "could not keep aside " + file_.string() + ": too many earlier copies");
    return false;
}

bool DefaultsStore::saveLocked(std::string* error) {
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        setError(error, describeErrno("could not create", folder, errno));
        return false;
    }
    if (loadedFileWasCorrupt_) {
        if (!setAsideUnreadableFileLocked(error)) return false;
        // Cleared once the old file is out of the way; otherwise the next save would set aside the
        // good file written below.
        loadedFileWasCorrupt_ = false;
    }

    const std::string text = values_.dump(2) + "\n";
    // Beside the target, because rename() cannot cross file systems. mkostemp() replaces the X's
    // in place, so the string ends up holding the real name.
    std::string temporary = file_.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, describeErrno("could not create a temporary file beside", file_, errno));
        return false;
    }
    // Reads errno first, as close() and unlink() may change it; removes the temporary file and
    // leaves the target as it was.
    auto fail = [&](const std::string& what) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        setError(error, describeErrno(what, temporary, saved));
        return false;
    };
    if (::fchmod(fd, 0600) != 0) return fail("could not set the mode of");
    if (!writeAllToFd(fd, text)) return fail("could not write");
    // The bytes must be on disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0) return fail("could not flush");
    int closing = fd;
    // Marks the descriptor as given up before close(), so that fail() does not close the same
    // number twice.
    fd = -1;
    if (::close(closing) != 0) return fail("could not close");
    if (::rename(temporary.c_str(), file_.c_str()) != 0) return fail("could not rename");

    // Make the rename itself durable.
    if (int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace vantry
