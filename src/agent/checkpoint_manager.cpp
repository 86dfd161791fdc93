#include "agent/checkpoint_manager.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/app_notifications.h"
#include "platform/debug_log.h"
#include "platform/file_manager.h"
#include "platform/main_queue.h"

namespace vantry {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds afterStepDelay{300};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is valid.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Source files are mostly ASCII: skip eight such bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (i + length > size) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> readUtf8File(const std::string& path) {
    auto data =
        FileManager::defaultManager().contents(path, std::numeric_limits<std::size_t>::max());
    if (!data || !isValidUtf8(*data)) return std::nullopt;
    return data;
}

bool writeAll(int fd, const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Replaces the file with text in one step: a temporary file in the same folder, then a
// rename over the target, so a dev server or watcher never reads half a file. An existing
// file keeps its permission bits (and, where allowed, its owner); a link keeps pointing
// where it did and its target is replaced. Returns false when nothing was written.
bool writeAtomically(const std::string& target, const std::string& text) {
    std::string destination = target;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            destination = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(destination.c_str(), &info) == 0 && S_ISREG(info.st_mode);

    const auto slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : destination.substr(0, slash);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", g_random_int(), g_random_int());
        temporary = folder + "/.vantry-restore-" + suffix;
        // 0666 lets the umask decide, as for any newly created file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = writeAll(fd, text);
    if (ok && exists) {
        ok = ::fchmod(fd, info.st_mode & 07777) == 0;
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // Only possible for a privileged user; otherwise the new owner stands.
            if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            }
        }
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), destination.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// The path of folder relative to root when it lies below it ("" for root itself), else
// the folder's absolute form.
std::string storedPrefixFor(const std::string& folder, const std::string& root) {
    const fs::path app = fs::path(folder).lexically_normal();
    const fs::path base = fs::path(root).lexically_normal();
    fs::path relative = app.lexically_relative(base);
    std::string text = relative.generic_string();
    if (!relative.empty() && text != "." && text.rfind("..", 0) != 0) {
        while (!text.empty() && text.back() == '/') text.pop_back();
        return text;
    }
    if (text == ".") return {};
    std::string absolute = app.generic_string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

}  // namespace

std::shared_ptr<CheckpointManager> CheckpointManager::create(std::string projectPath,
                                                             std::string appPath) {
    return std::shared_ptr<CheckpointManager>(
        new CheckpointManager(std::move(projectPath), std::move(appPath)));
}

CheckpointManager::CheckpointManager(std::string projectPath, std::string appPath)
    : projectPath_(std::move(projectPath)), appPath_(std::move(appPath)) {}

bool CheckpointManager::hasTrackedExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(trackedExtensions.begin(), trackedExtensions.end(), extension) !=
           trackedExtensions.end();
}

std::string CheckpointManager::resolve(const std::string& path) const {
    if (!path.empty() && path.front() == '/') return path;
    return projectPath_ + "/" + path;
}

void CheckpointManager::scanTrackedFiles() {
    for (const auto folder : trackedFolders) {
        scanFolder(projectPath_ + "/" + std::string(folder), std::string(folder));
    }
    if (appPath_.empty()) return;
    const std::string prefix = storedPrefixFor(appPath_, projectPath_);
    if (prefix.empty()) return;  // the app is the root itself
    for (const auto folder : trackedFolders) {
        scanFolder(appPath_ + "/" + std::string(folder), prefix + "/" + std::string(folder));
    }
}

void CheckpointManager::scanFolder(const std::string& folder, const std::string& storedPrefix) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error) return;  // a missing folder is simply not tracked
    // Entries are folder + "/" + their path below it.
    const std::size_t cut = folder.size() + 1;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const std::string& full = it->path().native();
        if (full.size() <= cut) continue;
        const std::string_view relative = std::string_view(full).substr(cut);
        if (hasTrackedExtension(relative)) {
            trackedFiles_.insert(storedPrefix + "/" + std::string(relative));
        }
    }
}

std::vector<FileSnapshot> CheckpointManager::readSnapshots(bool& unchanged) const {
    const Checkpoint* current = currentIndex_ >= 0 ? &checkpoints_[currentIndex_] : nullptr;
    std::unordered_map<std::string_view, const std::shared_ptr<const std::string>*> previous;
    if (current) {
        previous.reserve(current->fileSnapshots.size());
        for (const auto& snapshot : current->fileSnapshots) {
            previous.emplace(snapshot.path, &snapshot.content);
        }
    }

    std::vector<FileSnapshot> snapshots;
    snapshots.reserve(trackedFiles_.size());
    std::size_t sharedCount = 0;
    for (const auto& path : trackedFiles_) {
        auto text = readUtf8File(resolve(path));
        if (!text) continue;  // missing, a folder, or not text: left out without a word
        auto found = previous.find(path);
        if (found != previous.end() && **found->second == *text) {
            snapshots.emplace_back(path, *found->second);
            ++sharedCount;
        } else {
            snapshots.emplace_back(path, std::move(*text));
        }
    }
    unchanged = current && sharedCount == snapshots.size() &&
                snapshots.size() == current->fileSnapshots.size();
    return snapshots;
}

void CheckpointManager::appendCheckpoint(const std::string& description,
                                         std::vector<FileSnapshot> snapshots) {
    const int count = static_cast<int>(checkpoints_.size());
    if (currentIndex_ >= 0 && currentIndex_ < count - 1) {
        // A new step after undo: the undone checkpoints can no longer be redone.
        checkpoints_.erase(checkpoints_.begin() + currentIndex_ + 1, checkpoints_.end());
    }
    checkpoints_.push_back(Checkpoint::make(description, std::move(snapshots)));
    currentIndex_ = static_cast<int>(checkpoints_.size()) - 1;
    debugLog("[CheckpointManager] Captured checkpoint: " + description +
             ", total: " + std::to_string(checkpoints_.size()));
    notifyChanged();
}

void CheckpointManager::captureCheckpoint(std::string description, Completion completion) {
    // Queued even on the main thread; the whole capture then runs in one go, with no other
    // main-thread work between its first read and its log line.
    MainQueue::post([weak = weak_from_this(), description = std::move(description),
                     completion = std::move(completion)] {
        if (auto self = weak.lock()) {
            bool unchanged = false;
            self->appendCheckpoint(description, self->readSnapshots(unchanged));
        }
        // Also when the manager went away meanwhile, so that no caller waits for good.
        if (completion) completion();
    });
}

void CheckpointManager::restoreCheckpoint(int index) {
    if (index < 0 || index >= static_cast<int>(checkpoints_.size())) return;
    const Checkpoint& checkpoint = checkpoints_[index];
    for (const auto& snapshot : checkpoint.fileSnapshots) {
        // A file whose folder is gone keeps failing quietly; the others are still written.
        writeAtomically(resolve(snapshot.path), snapshot.text());
    }
    currentIndex_ = index;
    debugLog("[CheckpointManager] Restored to checkpoint " + std::to_string(index) + ": " +
             checkpoint.description);
    notifyChanged();
}

void CheckpointManager::undoCheckpoint() {
    if (currentIndex_ < 0) return;
    // The files on disk may hold work no checkpoint has (the agent's last edit, or the
    // user's own): keep it as the newest step, so that this undo reverts exactly that and
    // redo brings it back.
    bool unchanged = false;
    auto present = readSnapshots(unchanged);
    if (!unchanged) appendCheckpoint(beforeUndoDescription, std::move(present));
    if (currentIndex_ < 1) return;
    restoreCheckpoint(currentIndex_ - 1);
    postAfterStep();
}

void CheckpointManager::redoCheckpoint() {
    if (currentIndex_ >= static_cast<int>(checkpoints_.size()) - 1) return;
    restoreCheckpoint(currentIndex_ + 1);
    postAfterStep();
}

void CheckpointManager::postAfterStep() {
    MainQueue::postAfter(afterStepDelay, [] {
        postAppNotification(AppNotification::refreshPreview);
        postAppNotification(AppNotification::filesChanged);
    });
}

}  // namespace vantry
