/*
 * Turns the kernel's inotify events for a folder tree into merged batches of path changes. `start`
 * opens the descriptors and watches the root on the caller's thread; from then on `run` walks the
 * tree to add the other watches and loops over poll, reading events and delivering what is due.
 * Each event is translated through two maps that link watch numbers and root-relative folder paths
 * in both directions, so they must change together and under the mutex. The pending batch and the
 * half-finished folder move have no lock, because the watcher's thread alone touches them.
 */
#include "platform/inotify_tree_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantry {

namespace {

// Creations, removals, both halves of a rename and content changes; attribute-only changes
// are of no interest. Symlinked folders are not followed (a link back up the tree would
// never end), and a file that was already unlinked no longer reports.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW |
                                    IN_EXCL_UNLINK;

// Each kind is a bit of its own, since `reportProblem` keeps the kinds already told in one mask; a
// further kind would need the value 4.
enum ProblemKind : int { watchLimit = 1, unwatchable = 2 };

std::string errnoText(int error) { return std::strerror(error); }

// The character after the prefix must be a slash: "src/app" is below "src", "src2" is not. An
// empty folder stands for the root, which contains everything.
bool isBelowOrSame(const std::string& path, const std::string& folder) {
    if (folder.empty()) return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

}  // namespace

std::unique_ptr<InotifyTreeWatcher> InotifyTreeWatcher::start(const std::string& root,
                                                              Options options, BatchHandler onBatch,
                                                              std::string* error) {
    // The loop stops at one character, so "/home/" becomes "/home" while "///" ends as "/" and not
    // as an empty path.
    std::string trimmed = root;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return nullptr;
    };
    if (trimmed.empty()) return fail("no folder to watch");

    // Non-blocking, because `readEvents` reads until the queue is empty and must then get EAGAIN
    // instead of hanging.
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) return fail("inotify could not be set up: " + errnoText(errno));
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        // errno is kept before the close, which may overwrite it.
        const int saved = errno;
        ::close(inotifyFd);
        return fail("inotify could not be set up: " + errnoText(saved));
    }
    // Adding the root here lets an unwatchable root fail `start` itself, and changes directly in
    // it queue up before the thread runs.
    const int rootWatch = ::inotify_add_watch(inotifyFd, trimmed.c_str(), watchMask);
    if (rootWatch < 0) {
        const int saved = errno;
        ::close(inotifyFd);
        ::close(wakeFd);
        return fail(trimmed + " cannot be watched: " + errnoText(saved));
    }

    std::unique_ptr<InotifyTreeWatcher> watcher(new InotifyTreeWatcher(
        std::move(trimmed), std::move(options), std::move(onBatch), inotifyFd, wakeFd));
    // `run` adds the root a second time; inotify then returns the same number for the same folder,
    // so this entry simply stays.
    watcher->recordWatch(rootWatch, "");
    // Started last, when the object is complete. The raw pointer stays valid because the
    // destructor joins the thread before any member goes.
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

InotifyTreeWatcher::InotifyTreeWatcher(std::string root, Options options, BatchHandler onBatch,
                                       int inotifyFd, int wakeFd)
    : root_(std::move(root)),
      options_(std::move(options)),
      onBatch_(std::move(onBatch)),
      inotifyFd_(inotifyFd),
      wakeFd_(wakeFd) {}

// The order matters: flag, wake-up, join, and only then the closes, since the thread uses both
// descriptors until it ends. A handler must not destroy the watcher, as the thread would then be
// joining itself.
InotifyTreeWatcher::~InotifyTreeWatcher() {
    stopping_ = true;
    const std::uint64_t one = 1;
    // Ends a poll that may be waiting without a time limit. The counter is never read back, so the
    // descriptor stays readable and a later poll would return at once too.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(inotifyFd_);  // takes every watch with it
    ::close(wakeFd_);
}

std::vector<std::string> InotifyTreeWatcher::watchedFolders() const {
    std::vector<std::string> folders;
    {
        std::lock_guard lock(watchesMutex_);
        folders.reserve(watchByFolder_.size());
        for (const auto& [folder, watch] : watchByFolder_) folders.push_back(absolute(folder));
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::size_t InotifyTreeWatcher::watchCount() const {
    std::lock_guard lock(watchesMutex_);
    return watchByFolder_.size();
}

void InotifyTreeWatcher::run() {
    // Files that exist at the start are not news, so they are not reported.
    addTree("", false);
    ready_ = true;

    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    while (!stopping_) {
        int timeout = -1;
        if (!batch_.empty()) {
            // With a latency of 300 ms and the last batch sent 100 ms ago, poll waits 200 ms;
            // before the first delivery it does not wait at all. Rounding up keeps 0.4 ms from
            // becoming 0 and spinning the loop. An overdue batch gives a negative wait, raised to
            // 0 because poll takes a negative timeout as endless.
            const auto due =
                delivered_ ? lastDelivery_ + options_.latency : std::chrono::steady_clock::now();
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (stopping_) break;
        if (ready > 0 && (fds[1].revents & POLLIN)) readEvents();
        // Runs after timeouts as well, which is how changes collected during the latency get out
        // when no further event arrives.
        deliverIfDue();
    }
}

void InotifyTreeWatcher::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // `len` counts the name with its padding zeros, so a name field of 16 bytes moves the
            // offset by 32. Advancing before the event is handled lets the overflow branch
            // continue with the next one.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                restartAfterOverflow();
                continue;
            }
            handleEvent(event->wd, event->mask, event->cookie,
                        event->len > 0 ? std::string(event->name) : std::string());
        }
        if (stopping_) return;
    }
    // The two halves of a rename are queued together; a move-away still unpaired once the
    // queue is drained left the tree.
    settleUnpairedMove();
}

void InotifyTreeWatcher::handleEvent(int watch, std::uint32_t mask, std::uint32_t cookie,
                                     const std::string& name) {
    // Sent when a watch ends, whether the folder was deleted or the watch removed by hand; for the
    // latter the maps are usually cleaned already.
    if (mask & IN_IGNORED) {
        forgetWatch(watch);
        return;
    }
    // Settled first: this event may come from a watch of the folder that left.
    const bool arrivalOfPendingMove =
        (mask & IN_MOVED_TO) && pendingMove_ && pendingMove_->cookie == cookie;
    // After a move-away with cookie 7, only a move-in with cookie 7 keeps the move alive. Settling
    // comes before the lookup below, so an event from a watch just dropped finds no folder.
    if (pendingMove_ && !arrivalOfPendingMove) settleUnpairedMove();

    const auto found = folderByWatch_.find(watch);
    // An unknown number belongs to a watch already dropped. Without a name the event concerns the
    // watched folder itself, not an entry in it.
    if (found == folderByWatch_.end() || name.empty()) return;
    const std::string path = join(found->second, name);

    if (mask & IN_ISDIR) {
        if (mask & IN_CREATE) {
            // Noted before the walk, so the folder precedes its files in the batch unless one was
            // already there.
            note(path, TreeEvent::created | TreeEvent::isFolder);
            addTree(path, true);
        } else if (mask & IN_DELETE) {
            note(path, TreeEvent::removed | TreeEvent::isFolder);  // its watches end by themselves
        } else if (mask & IN_MOVED_FROM) {
            note(path, TreeEvent::renamed | TreeEvent::isFolder);
            // Whether the folder left the tree or only changed its name shows with the next event,
            // so its watches are left alone until then.
            pendingMove_ = PendingMove{cookie, path};
        } else if (mask & IN_MOVED_TO) {
            note(path, TreeEvent::renamed | TreeEvent::isFolder);
            if (arrivalOfPendingMove) {
                // Copied out first, because the reset destroys the string.
                const std::string from = pendingMove_->relativePath;
                pendingMove_.reset();
                renameTree(from, path);
            } else {
                addTree(path, true);  // moved in from outside the tree
            }
        }
        return;
    }

    // Files carry no watch, so the two halves of a file's rename need no pairing: each is reported
    // under its own name. Closing a file opened for writing counts as modified even if nothing was
    // written.
    std::uint32_t flags = TreeEvent::isFile;
    if (mask & IN_CREATE) flags |= TreeEvent::created;
    if (mask & IN_DELETE) flags |= TreeEvent::removed;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= TreeEvent::renamed;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= TreeEvent::modified;
    note(path, flags);
}

void InotifyTreeWatcher::settleUnpairedMove() {
    if (!pendingMove_) return;
    const std::string gone = pendingMove_->relativePath;
    pendingMove_.reset();
    // Its watches would go on reporting under the old name from wherever it went.
    dropTree(gone);
}

void InotifyTreeWatcher::restartAfterOverflow() {
    // Changes were lost, folders may have come and gone unseen: report the whole tree and
    // watch it again from scratch. Watch numbers are not reused soon, so events still
    // queued for the old watches find no folder and are dropped.
    pendingMove_.reset();
    note("", TreeEvent::overflow);
    {
        // Held only for this block: `addTree` takes the same non-recursive mutex through
        // `recordWatch` and would deadlock.
        std::lock_guard lock(watchesMutex_);
        for (const auto& [watch, folder] : folderByWatch_) ::inotify_rm_watch(inotifyFd_, watch);
        folderByWatch_.clear();
        watchByFolder_.clear();
    }
    // Files are not reported one by one, as the overflow event already asks for a look at the
    // whole tree.
    addTree("", false);
}

bool InotifyTreeWatcher::accepts(const std::string& relativeFolder) const {
    return relativeFolder.empty() || !options_.watchFolder || options_.watchFolder(relativeFolder);
}

// `enterFolder` runs before the folder is opened, and returning false skips it with everything
// below. `addTree` relies on this order: with the watch set first, an entry made during the
// listing is caught by the listing, the watch or both, and `note` merges duplicates.
template <typename EnterFolder, typename SeeFile>
void InotifyTreeWatcher::walk(const std::string& relativeFolder, EnterFolder enterFolder,
                              SeeFile seeFile) {
    // Iterative, so a deep tree cannot exhaust the stack.
    std::vector<std::string> folders{relativeFolder};
    while (!folders.empty() && !stopping_) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        if (!enterFolder(folder)) continue;
        const std::string path = absolute(folder);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // gone again, or not a folder any more
        // On success the listing owns the descriptor and closes it, so only the failure path
        // closes it by hand.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems leave the type out, so it is looked up. A symlink is not followed
            // and counts as a file, just as it does when the type is given.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder =
                    ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder) {
                folders.push_back(join(folder, name));
            } else {
                seeFile(join(folder, name));
            }
        }
        ::closedir(listing);
    }
}

void InotifyTreeWatcher::addTree(const std::string& relativeFolder, bool reportFiles) {
    walk(
        relativeFolder,
        [&](const std::string& folder) {
            if (!accepts(folder)) return false;
            const int watch = ::inotify_add_watch(inotifyFd_, absolute(folder).c_str(), watchMask);
            if (watch < 0) {
                if (errno == ENOSPC) {
                    reportProblem(watchLimit,
                                  "The system's limit on inotify watches "
                                  "(fs.inotify.max_user_watches) is reached; changes below " +
                                      absolute(folder) + " are not seen");
                } else if (errno != ENOENT && errno != ENOTDIR) {
                    reportProblem(unwatchable,
                                  "Cannot watch " + absolute(folder) + ": " + errnoText(errno));
                }
                return false;
            }
            {
                std::lock_guard lock(watchesMutex_);
                // The same number under the same name is let through, since the root is added
                // again by `run` and its subfolders must still be visited.
                const auto known = folderByWatch_.find(watch);
                // The same folder seen a second time under another name (a bind mount of
                // itself): already watched, and descending again would never end.
                if (known != folderByWatch_.end() && known->second != folder) return false;
            }
            recordWatch(watch, folder);
            return true;
        },
        [&](const std::string& file) {
            if (reportFiles) note(file, TreeEvent::created | TreeEvent::isFile);
        });
}

std::vector<std::string> InotifyTreeWatcher::listFiles(const std::string& relativeFolder) {
    std::vector<std::string> files;
    walk(
        relativeFolder, [&](const std::string& folder) { return accepts(folder); },
        [&](const std::string& file) { files.push_back(file); });
    return files;
}

void InotifyTreeWatcher::renameTree(const std::string& from, const std::string& to) {
    if (!accepts(to)) {
        dropTree(from);  // moved into an ignored folder: out of sight from now on
        return;
    }
    // Read without the lock, which is fine here because this thread is the only writer.
    if (watchByFolder_.find(from) == watchByFolder_.end()) {
        addTree(to, true);  // came out of an ignored folder: new to us
        return;
    }
    {
        // The watches follow the folders; only their names change.
        std::lock_guard lock(watchesMutex_);
        // Collected first, because inserting the new names during the iteration could rehash the
        // map and invalidate the iterator.
        std::vector<std::pair<std::string, int>> moved;
        for (const auto& [folder, watch] : watchByFolder_) {
            if (isBelowOrSame(folder, from)) moved.emplace_back(folder, watch);
        }
        for (const auto& [folder, watch] : moved) {
            // Moving "src" to "lib/src" turns "src/app" into "lib/src" plus "/app"; for the moved
            // folder itself the rest is empty.
            const std::string renamed = to + folder.substr(from.size());
            watchByFolder_.erase(folder);
            watchByFolder_[renamed] = watch;
            folderByWatch_[watch] = renamed;
        }
    }
    // The files are read from disk under the new name, and the old name is derived from it:
    // "lib/src/a.cpp" also gives "src/a.cpp".
    for (const auto& file : listFiles(to)) {
        note(from + file.substr(to.size()), TreeEvent::renamed | TreeEvent::isFile);
        note(file, TreeEvent::renamed | TreeEvent::isFile);
    }
}

void InotifyTreeWatcher::dropTree(const std::string& relativeFolder) {
    // The empty path matches every folder, so without this check the whole tree would lose its
    // watches.
    if (relativeFolder.empty()) return;
    std::lock_guard lock(watchesMutex_);
    for (auto it = watchByFolder_.begin(); it != watchByFolder_.end();) {
        if (isBelowOrSame(it->first, relativeFolder)) {
            ::inotify_rm_watch(inotifyFd_, it->second);
            // Erased while the iterator still holds the number. Events already queued for this
            // watch then find no folder.
            folderByWatch_.erase(it->second);
            it = watchByFolder_.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyTreeWatcher::forgetWatch(int watch) {
    std::lock_guard lock(watchesMutex_);
    const auto found = folderByWatch_.find(watch);
    if (found == folderByWatch_.end()) return;
    const auto byFolder = watchByFolder_.find(found->second);
    // The name may belong to another watch by now. If "a" with watch 3 was renamed onto an empty
    // "b" with watch 5, the end of 5 must not remove "b", which now maps to 3.
    if (byFolder != watchByFolder_.end() && byFolder->second == watch) {
        watchByFolder_.erase(byFolder);
    }
    folderByWatch_.erase(found);
}

void InotifyTreeWatcher::recordWatch(int watch, const std::string& relativeFolder) {
    std::lock_guard lock(watchesMutex_);
    const auto previous = watchByFolder_.find(relativeFolder);
    // If "build" was deleted and created again, its number may go from 5 to 9; dropping 5 keeps
    // late events of the old folder from being taken for the new one.
    if (previous != watchByFolder_.end() && previous->second != watch) {
        folderByWatch_.erase(previous->second);  // the name now belongs to another folder
    }
    watchByFolder_[relativeFolder] = watch;
    folderByWatch_[watch] = relativeFolder;
}

// The index maps a path to its place in the batch, so a file created and then modified stays one
// entry with both flags, at the position of its first change.
void InotifyTreeWatcher::note(const std::string& relativePath, std::uint32_t flags) {
    std::string path = absolute(relativePath);
    const auto found = batchIndex_.find(path);
    if (found != batchIndex_.end()) {
        batch_[found->second].flags |= flags;
        return;
    }
    // The size before the push is the index the new entry will get. The path is copied here and
    // moved only afterwards.
    batchIndex_.emplace(path, batch_.size());
    batch_.push_back(TreeEvent{std::move(path), flags});
}

void InotifyTreeWatcher::deliverIfDue() {
    if (batch_.empty() || stopping_) return;
    const auto now = std::chrono::steady_clock::now();
    if (delivered_ && now - lastDelivery_ < options_.latency) return;
    std::vector<TreeEvent> batch;
    // The batch and its index are emptied together, since the index refers to positions in the
    // batch just taken. The handler runs last and without the mutex, so it can call
    // `watchedFolders`.
    batch.swap(batch_);
    batchIndex_.clear();
    lastDelivery_ = now;
    delivered_ = true;
    if (onBatch_) onBatch_(std::move(batch));
}

void InotifyTreeWatcher::reportProblem(int kind, const std::string& message) {
    // Bits are never cleared, so a kind is told once in the watcher's lifetime, even across a
    // restart after an overflow.
    if (reportedProblems_ & static_cast<std::uint32_t>(kind)) return;
    reportedProblems_ |= static_cast<std::uint32_t>(kind);
    if (options_.onProblem) options_.onProblem(message);
}

std::string InotifyTreeWatcher::absolute(const std::string& relativePath) const {
    if (relativePath.empty()) return root_;
    // A root of "/" already ends in the separator: "etc" becomes "/etc", not "//etc".
    return root_ == "/" ? "/" + relativePath : root_ + "/" + relativePath;
}

std::string InotifyTreeWatcher::join(const std::string& folder, const std::string& name) {
    // Entries of the root get no leading slash, which keeps the map keys and the paths given to
    // the filter in the form "src/app".
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace vantry
