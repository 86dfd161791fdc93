#include "project/project_file_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/main_queue.h"
#include "platform/parallel_for.h"
#include "platform/perceived_text.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

// Files scored per part of a parallel search: below this a search stays on one thread.
constexpr std::size_t filesPerSearchPart = 8192;

// Text prepared for matching by characters as a reader counts them: lower-cased (when asked)
// and composed (NFC), so a name stored decomposed on disk matches the same query as one
// stored composed; and the byte offsets at which its characters begin.
struct MatchText {
    std::string text;
    // Character starts followed by the size; empty when every byte is its own character
    // (the common all-ASCII case), which spares the offsets.
    std::vector<std::uint32_t> starts;
    bool ascii = true;  // no byte above 0x7F

    std::size_t length() const { return starts.empty() ? text.size() : starts.size() - 1; }

    bool isBoundary(std::size_t offset) const {
        return starts.empty() || std::binary_search(starts.begin(), starts.end(), offset);
    }

    std::string_view character(std::size_t index) const {
        if (starts.empty()) return std::string_view(text).substr(index, 1);
        return std::string_view(text).substr(starts[index], starts[index + 1] - starts[index]);
    }
};

MatchText prepare(std::string_view raw, bool lowerCase) {
    MatchText prepared;
    prepared.ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; });
    if (prepared.ascii) {
        prepared.text.assign(raw);
        if (lowerCase)
            for (char& c : prepared.text) c = g_ascii_tolower(c);
        // CR LF is the one ASCII pair that reads as a single character.
        if (prepared.text.find('\r') == std::string::npos) return prepared;
    } else {
        // Locale-independent lower-casing: the same query finds the same files whatever the
        // user's language settings.
        gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
        std::string lower;
        for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
            gunichar c = g_utf8_get_char(p);
            if (lowerCase) c = g_unichar_tolower(c);
            char buffer[6];
            lower.append(buffer, g_unichar_to_utf8(c, buffer));
        }
        g_free(valid);
        gchar* composed =
            g_utf8_normalize(lower.data(), static_cast<gssize>(lower.size()), G_NORMALIZE_NFC);
        prepared.text = composed ? composed : lower;
        g_free(composed);
    }
    for (std::size_t offset : perceivedBoundaries(prepared.text))
        prepared.starts.push_back(static_cast<std::uint32_t>(offset));
    return prepared;
}

bool beginsWith(const MatchText& text, const MatchText& part) {
    return text.text.compare(0, part.text.size(), part.text) == 0 &&
           text.isBoundary(part.text.size());
}

// A match must cover whole characters: "e" is not found in a decomposed "é".
bool contains(const MatchText& text, const MatchText& part) {
    for (auto at = text.text.find(part.text); at != std::string::npos;
         at = text.text.find(part.text, at + 1)) {
        if (text.isBoundary(at) && text.isBoundary(at + part.text.size())) return true;
    }
    return false;
}

bool isSubsequence(const MatchText& text, const MatchText& pattern) {
    const std::size_t patternLength = pattern.length();
    if (patternLength == 0) return true;
    std::size_t next = 0;
    if (text.starts.empty() && pattern.starts.empty()) {
        for (char c : text.text)
            if (c == pattern.text[next] && ++next == patternLength) return true;
        return false;
    }
    if (pattern.starts.empty()) {
        // Each pattern byte is a character of its own: it matches a text byte that is a
        // character of one byte, which the cached starts tell without decoding anything.
        const auto& starts = text.starts;
        std::size_t at = 0;  // the first start not before the byte looked at
        for (std::size_t i = 0; i < text.text.size(); ++i) {
            if (text.text[i] != pattern.text[next]) continue;
            while (starts[at] < i) ++at;
            if (starts[at] == i && starts[at + 1] == i + 1 && ++next == patternLength) return true;
        }
        return false;
    }
    const std::size_t textLength = text.length();
    for (std::size_t i = 0; i < textLength; ++i)
        if (text.character(i) == pattern.character(next) && ++next == patternLength) return true;
    return false;
}

}  // namespace

struct ProjectFileIndex::SearchKey {
    MatchText name;
    MatchText path;
};

namespace {

// The first rule that holds gives the score. A very long name can score 0 or less by the
// begins-with or contains rule; the file is then dropped without trying the later rules.
int score(const MatchText& name, const MatchText& path, const MatchText& query) {
    // A query with a non-ASCII character is in no ASCII path, in whatever way it is matched.
    if (!query.ascii && path.ascii) return 0;
    if (name.text == query.text) return 1000;
    const int length = static_cast<int>(std::min<std::size_t>(name.length(), 100000));
    if (beginsWith(name, query)) return 600 - length;
    if (contains(name, query)) return 400 - length;
    if (contains(path, query)) return 100;
    if (isSubsequence(name, query)) return 50;
    if (isSubsequence(path, query)) return 25;
    return 0;
}

}  // namespace

// The key type is complete only here, so the special members live here too.
ProjectFileIndex::ProjectFileIndex(std::string projectPath)
    : projectPath_(std::move(projectPath)) {}

ProjectFileIndex::~ProjectFileIndex() = default;

std::shared_ptr<ProjectFileIndex> ProjectFileIndex::create(std::string projectPath) {
    std::shared_ptr<ProjectFileIndex> index(new ProjectFileIndex(std::move(projectPath)));
    index->buildIndex();
    return index;
}

const std::set<std::string, std::less<>>& ProjectFileIndex::includedExtensions() {
    static const std::set<std::string, std::less<>> extensions = {
        "ts",   "tsx",   "js",   "jsx",  "mjs", "cjs",  "css", "scss",
        "sass", "less",  "json", "yaml", "yml", "html", "htm", "md",
        "mdx",  "swift", "py",   "rb",   "go",  "rs",   "vue", "svelte"};
    return extensions;
}

const std::set<std::string, std::less<>>& ProjectFileIndex::excludedDirs() {
    // The names beginning with "." are hidden and skipped anyway; they stay for clarity.
    static const std::set<std::string, std::less<>> names = {
        "node_modules", ".git",        ".next", "dist", "build", ".turbo", ".vercel",    ".cache",
        "coverage",     "__pycache__", ".venv", "venv", "Pods",  ".build", "DerivedData"};
    return names;
}

void ProjectFileIndex::buildIndex() {
    struct Result {
        std::vector<ProjectFile> files;
        std::vector<SearchKey> keys;
    };
    std::weak_ptr<ProjectFileIndex> weak = weak_from_this();
    // The closure never takes a strong reference, so the index is only ever released on the
    // main thread; a scan whose index has gone (or whose work is cancelled) stops early.
    ThreadPool::shared().run([weak, path = projectPath_] {
        if (weak.expired()) return;
        auto result = std::make_shared<Result>();
        const auto cancellation = CancellationToken::current();
        result->files = scanFiles(path, [&weak, &cancellation] {
            return weak.expired() || (cancellation && cancellation->isCancelled());
        });
        if (weak.expired()) return;
        result->keys.resize(result->files.size());
        parallelFor(result->files.size(), parallelParts() * 4,
                    [&](std::size_t begin, std::size_t end) {
                        for (std::size_t i = begin; i < end; ++i) {
                            const auto& file = result->files[i];
                            result->keys[i] = {prepare(file.fileName, true),
                                               prepare(file.relativePath, true)};
                        }
                    });
        MainQueue::post([weak, result] {
            if (auto index = weak.lock())
                index->publish(std::move(result->files), std::move(result->keys));
        });
    });
}

void ProjectFileIndex::publish(std::vector<ProjectFile> files, std::vector<SearchKey> keys) {
    files_ = std::move(files);
    keys_ = std::move(keys);
    notifyChanged();
}

std::vector<ProjectFile> ProjectFileIndex::search(std::string_view query) const {
    if (query.empty()) {
        const auto count = std::min(files_.size(), maxResults);
        return {files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(count)};
    }
    const MatchText lowerQuery = prepare(query, true);
    // Each part of the list keeps its best few; the best of those are the best overall.
    // Highest score first; equal scores keep index order (ascending path), as a stable sort
    // would.
    struct Hit {
        std::size_t index;
        int score;
    };
    const auto better = [](const Hit& a, const Hit& b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    };
    const std::size_t parts = keys_.size() < filesPerSearchPart
                                  ? 1
                                  : std::min(parallelParts(), keys_.size() / filesPerSearchPart);
    std::vector<Hit> hits;
    std::mutex hitsMutex;
    parallelFor(keys_.size(), parts, [&](std::size_t begin, std::size_t end) {
        std::vector<Hit> best;  // a heap with the worst of the kept hits on top
        best.reserve(maxResults + 1);
        for (std::size_t i = begin; i < end; ++i) {
            const int value = score(keys_[i].name, keys_[i].path, lowerQuery);
            if (value <= 0) continue;
            const Hit hit{i, value};
            if (best.size() == maxResults) {
                if (!better(hit, best.front())) continue;
                std::pop_heap(best.begin(), best.end(), better);
                best.back() = hit;
            } else {
                best.push_back(hit);
            }
            std::push_heap(best.begin(), best.end(), better);
        }
        const std::lock_guard lock(hitsMutex);
        hits.insert(hits.end(), best.begin(), best.end());
    });
    const auto best = std::min(hits.size(), maxResults);
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(best), hits.end(),
                      better);
    std::vector<ProjectFile> result;
    result.reserve(best);
    for (std::size_t i = 0; i < best; ++i) result.push_back(files_[hits[i].index]);
    return result;
}

std::vector<ProjectFileIndex::ScoredFile> ProjectFileIndex::scoreFiles(
    const std::vector<ProjectFile>& files, std::string_view lowerQuery) {
    const MatchText query = prepare(lowerQuery, true);
    std::vector<ScoredFile> scored;
    for (const auto& file : files) {
        const int value =
            score(prepare(file.fileName, true), prepare(file.relativePath, true), query);
        if (value > 0) scored.push_back({file, value});
    }
    return scored;
}

bool ProjectFileIndex::fuzzyMatch(std::string_view text, std::string_view pattern) {
    return isSubsequence(prepare(text, false), prepare(pattern, false));
}

std::vector<ProjectFile> ProjectFileIndex::scanFiles(const std::string& projectPath) {
    return scanFiles(projectPath, {});
}

namespace {

// Lists one folder (relative to the root, "" for the root itself): its indexed files into
// files, and the folders to walk next into folders. The folder is opened from the root without
// following a final symbolic link; an unreadable one is passed over.
void readFolder(int root, const std::string& folder, std::vector<ProjectFile>& files,
                std::vector<std::string>& folders) {
    const int fd = ::openat(root, folder.empty() ? "." : folder.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const auto& extensions = ProjectFileIndex::includedExtensions();
    const auto& excluded = ProjectFileIndex::excludedDirs();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Hidden entries (and "." and "..") are neither listed nor entered.
        if (name.empty() || name.front() == '.') continue;
        if (excluded.find(name) != excluded.end()) continue;
        // A name that is not UTF-8 could be neither shown nor mentioned faithfully.
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        std::string relativePath = folder.empty() ? std::string(name) : folder + "/";
        if (!folder.empty()) relativePath.append(name);
        if (type == DT_DIR) {
            folders.push_back(std::move(relativePath));
        } else if (type == DT_REG) {
            // Symbolic links (to files or folders) are not regular files and are skipped.
            ProjectFile file = ProjectFile::fromRelativePath(std::move(relativePath));
            if (extensions.find(file.fileExtension) != extensions.end())
                files.push_back(std::move(file));
        }
    }
    ::closedir(dir);
}

}  // namespace

std::vector<ProjectFile> ProjectFileIndex::scanFiles(const std::string& projectPath,
                                                     const std::function<bool()>& abandoned) {
    std::vector<ProjectFile> found;
    const int root = ::open(projectPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return found;

    // One depth at a time; the folders of a depth are read on a few cores at once.
    std::vector<std::string> level{""};
    while (!level.empty()) {
        if (abandoned && abandoned()) break;
        std::vector<std::string> next;
        std::mutex merge;
        parallelFor(level.size(), std::min(parallelParts() * 4, level.size()),
                    [&](std::size_t begin, std::size_t end) {
                        std::vector<ProjectFile> files;
                        std::vector<std::string> folders;
                        for (std::size_t i = begin; i < end; ++i)
                            readFolder(root, level[i], files, folders);
                        const std::lock_guard lock(merge);
                        found.insert(found.end(), std::make_move_iterator(files.begin()),
                                     std::make_move_iterator(files.end()));
                        next.insert(next.end(), std::make_move_iterator(folders.begin()),
                                    std::make_move_iterator(folders.end()));
                    });
        level = std::move(next);
    }
    ::close(root);
    // Code-point order: std::string compares UTF-8 bytes as unsigned values.
    std::sort(found.begin(), found.end(), [](const ProjectFile& a, const ProjectFile& b) {
        return a.relativePath < b.relativePath;
    });
    return found;
}

}  // namespace vantry
