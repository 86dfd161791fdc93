/*
 * Answers simple questions about paths through stat(), a directory iterator and plain reads.
 * Failures are not explained: they come back as false or as an empty optional, so a caller cannot
 * tell a missing item from a forbidden one.
 */
#include "platform/file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vantry {

const FileManager& FileManager::defaultManager() {
    static const FileManager manager;
    return manager;
}

bool FileManager::fileExists(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool FileManager::isDirectory(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(
    const std::string& path) const {
    std::error_code error;
    std::filesystem::directory_iterator it(path, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop; this
    // check keeps a listing cut short from passing as complete.
    if (error) return std::nullopt;
    return names;
}

std::optional<std::string> FileManager::contents(const std::string& path,
                                                 std::size_t maxBytes) const {
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    // Asked of the open descriptor rather than the path, so the answer holds for the very file
    // that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // A file of exactly maxBytes is still accepted; a larger one is refused whole, not cut.
    if (static_cast<std::size_t>(info.st_size) > maxBytes) return std::nullopt;

    std::string data;
    data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        data.append(buffer, static_cast<std::size_t>(count));
        // The file may grow after fstat; the limit still holds.
        if (data.size() > maxBytes) return std::nullopt;
    }
    return data;
}

}  // namespace vantry
