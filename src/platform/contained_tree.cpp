#include "platform/contained_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace vantry {

namespace {

std::optional<std::string> realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

// "/a/b/c" -> {"/a/b", "c"}; "/c" -> {"/", "c"}.
std::pair<std::string, std::string> splitLast(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

ContainedTree::ContainedTree(const std::vector<std::string>& roots) {
    for (std::string root : roots) {
        if (root.empty()) continue;
        auto real = realPathOf(root);
        if (!real) continue;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root != *real) aliases_.emplace_back(root, *real);
        roots_.push_back(std::move(*real));
    }
}

// A path below a root as it was given (through a link of its own, say) in terms of the
// root's real path, so that it can be walked without following links.
std::string ContainedTree::inRealTerms(const std::string& path) const {
    for (const auto& [given, real] : aliases_) {
        if (path.size() > given.size() && path.compare(0, given.size(), given) == 0 &&
            path[given.size()] == '/')
            return real + path.substr(given.size());
    }
    return path;
}

const std::string* ContainedTree::rootOf(const std::string& realPath) const {
    const std::string* best = nullptr;
    for (const auto& root : roots_) {
        const bool below =
            realPath == root || root == "/" ||
            (realPath.size() > root.size() && realPath.compare(0, root.size(), root) == 0 &&
             realPath[root.size()] == '/');
        if (below && (!best || root.size() > best->size())) best = &root;
    }
    return best;
}

bool ContainedTree::contains(const std::string& realPath) const {
    return rootOf(realPath) != nullptr;
}

ContainedTree::Place ContainedTree::locate(const std::string& path) const {
    Place place;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        const auto real = realPathOf(path);
        if (!real) {
            place.kind = S_ISLNK(info.st_mode) ? Place::Kind::danglingLink : Place::Kind::outside;
            return place;
        }
        if (!contains(*real)) {
            place.kind = Place::Kind::outside;
            return place;
        }
        place.kind = Place::Kind::inside;
        std::tie(place.folder, place.name) = splitLast(*real);
        return place;
    }

    // Nothing there: where a file of that name would go.
    const auto [parent, name] = splitLast(path);
    const auto realParent = realPathOf(parent);
    struct stat folderInfo {};
    if (!realParent || ::stat(realParent->c_str(), &folderInfo) != 0 ||
        !S_ISDIR(folderInfo.st_mode)) {
        place.kind = Place::Kind::missingFolder;
        return place;
    }
    if (!contains(*realParent)) {
        place.kind = Place::Kind::outside;
        return place;
    }
    place.kind = Place::Kind::inside;
    place.folder = *realParent;
    place.name = name;
    return place;
}

UniqueFd ContainedTree::openFolder(const std::string& realFolder) const {
    const std::string* root = rootOf(realFolder);
    if (!root) {
        errno = EXDEV;
        return UniqueFd();
    }
    UniqueFd folder(::open(root->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t next = root->size();
    while (folder && next < realFolder.size()) {
        if (realFolder[next] == '/') {
            ++next;
            continue;
        }
        const auto end = std::min(realFolder.find('/', next), realFolder.size());
        const std::string component = realFolder.substr(next, end - next);
        if (component == "." || component == "..") {
            errno = EINVAL;  // a real path has none; these could lead out
            return UniqueFd();
        }
        folder = UniqueFd(::openat(folder.get(), component.c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        next = end;
    }
    return folder;
}

namespace {

// Reads an open regular file to its end into the sink, with room for the expected size
// from the start, so that a file that did not change size takes one read and the read that
// finds its end; false (errno set) on a read error.
bool readAll(int fd, ByteSink& sink, std::size_t expected) {
    std::size_t used = 0;
    std::size_t capacity = expected + 1;
    char* data = sink.room(capacity, 0);
    for (;;) {
        if (used == capacity) {
            capacity *= 2;
            data = sink.room(capacity, used);
        }
        const ssize_t count = ::read(fd, data + used, capacity - used);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) {
            sink.finish(used);
            return true;
        }
        used += static_cast<std::size_t>(count);
    }
}

}  // namespace

ContainedTree::FileRead ContainedTree::readFile(const std::string& path, FolderCache* cache,
                                                ByteSink* into) const {
    // Most paths hold no link at all: opened component by component without following
    // any, they are read at once. Anything else takes the way through the links.
    const auto [folder, name] = splitLast(inRealTerms(path));
    if (rootOf(folder)) {
        FolderCache local;
        FolderCache& opened = cache ? *cache : local;
        if (opened.folder != folder || !opened.handle) {
            opened.folder = folder;
            opened.handle = openFolder(folder);
        }
        if (opened.handle) {
            FileRead read = readPlain(opened.handle.get(), folder, name, into);
            if (read.kind != FileRead::Kind::refused) return read;
        }
    }

    const Place place = locate(path);
    if (place.kind == Place::Kind::missingFolder) return {FileRead::Kind::missing, place, {}, 0};
    if (place.kind != Place::Kind::inside) return {FileRead::Kind::refused, place, {}, 0};
    // The located place holds no link, so it is read the plain way; a link that appeared
    // there meanwhile is refused rather than followed.
    const UniqueFd located = openFolder(place.folder);
    if (!located) {
        const int error = errno;
        if (error == ENOENT) return {FileRead::Kind::missing, place, {}, error};
        if (error == ELOOP || error == ENOTDIR)
            return {FileRead::Kind::refused, {Place::Kind::outside, {}, {}}, {}, error};
        return {FileRead::Kind::unreadable, place, {}, error};
    }
    FileRead read = readPlain(located.get(), place.folder, place.name, into);
    if (read.kind == FileRead::Kind::refused) read.place.kind = Place::Kind::outside;
    return read;
}

// Reads name in an open folder without following a link; refused when it is one.
ContainedTree::FileRead ContainedTree::readPlain(int folder, const std::string& folderPath,
                                                 const std::string& name, ByteSink* into) {
    FileRead read;
    read.place = {Place::Kind::inside, folderPath, name};
    // O_NONBLOCK: a FIFO without a writer must not hang the reader.
    const UniqueFd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0) {
        read.errorNumber = errno;
        read.kind = errno == ELOOP    ? FileRead::Kind::refused
                    : errno == ENOENT ? FileRead::Kind::missing
                                      : FileRead::Kind::unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        read.kind = FileRead::Kind::notAFile;
    } else {
        StringSink own(read.bytes);
        if (readAll(file.get(), into ? *into : own, static_cast<std::size_t>(info.st_size))) {
            read.kind = FileRead::Kind::bytes;
        } else {
            read.errorNumber = errno;
            read.bytes.clear();
            read.kind = FileRead::Kind::unreadable;
        }
    }
    return read;
}

}  // namespace vantry
