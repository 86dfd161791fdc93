#include "tracking/working_tree_diff.h"

#include <glib.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/debug_log.h"
#include "platform/git_lists.h"
#include "platform/git_runner.h"

namespace vantry::WorkingTreeDiff {

namespace {

GitRunner::Result runGit(const std::vector<std::string>& arguments, const std::string& folder,
                         const GitRunner::Options& options = {}) {
    auto result = GitRunner::run(arguments, folder, options);
    if (!result.started) debugLog("[GitDiffTracker] Git error: " + result.launchError);
    return result;
}

// A folder of its own under the temporary folder, removed with this.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        GError* error = nullptr;
        if (gchar* made = g_dir_make_tmp("vantry-diff-XXXXXX", &error)) {
            path_ = made;
            g_free(made);
        } else {
            debugLog(std::string("[GitDiffTracker] No temporary folder: ") + error->message);
            g_error_free(error);
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

using Sink = std::function<void(std::string_view)>;

// Runs git with its standard output going to the sink as it comes.
GitRunner::Result runGitInto(const std::vector<std::string>& arguments, const std::string& folder,
                             const Sink& sink, GitRunner::Options options = {}) {
    options.onStandardOutput = sink;
    return runGit(arguments, folder, options);
}

// Puts the file's name after each hunk header of a diff of several new files ("@@ -0,0
// +1,3 @@ components/Button.tsx"), where git leaves room for a heading, since the file
// headers themselves are not shown. The diff passes through in pieces: only a line that may
// be a file or hunk header is held until its end, and no longer than such a header can be.
class HunkNaming {
  public:
    explicit HunkNaming(Sink sink) : sink_(std::move(sink)) {}

    void append(std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            take(bytes.substr(0, end));
            if (end == std::string_view::npos) return;
            endLine();
            bytes.remove_prefix(end + 1);
        }
    }
    void finish() {
        if (!held_.empty()) endLine(false);
    }

  private:
    static constexpr size_t longestHeader = 4096;

    // Whether a line that begins so may still be a header.
    static bool mayBeHeader(std::string_view start) {
        for (std::string_view prefix : {std::string_view("+++ "), std::string_view("@@ ")})
            if (prefix.substr(0, std::min(prefix.size(), start.size())) ==
                start.substr(0, std::min(prefix.size(), start.size())))
                return true;
        return false;
    }

    void take(std::string_view piece) {
        if (passing_) {
            sink_(piece);
            return;
        }
        held_.append(piece);
        if (!mayBeHeader(held_) || held_.size() > longestHeader) {
            passing_ = true;
            sink_(held_);
            held_.clear();
        }
    }

    void endLine(bool lineFeed = true) {
        if (!passing_) {
            const std::string_view line = held_;
            if (line.starts_with("+++ ")) {
                file_ = line.substr(4);
                if (file_.starts_with("b/")) file_.erase(0, 2);
            } else if (line.starts_with("@@ ") && line.ends_with(" @@") && !file_.empty()) {
                held_.append(" ").append(file_);
            }
            sink_(held_);
        }
        if (lineFeed) sink_("\n");
        held_.clear();
        passing_ = false;
    }

    Sink sink_;
    std::string held_;
    bool passing_ = false;
    std::string file_;
};

// Each new file at the path (a file, or the files of a folder git does not ignore) as a
// diff of added lines: they are entered in a throw-away index as files about to be added,
// which git then compares with the working tree. The project's own index is not touched.
void newFilesDiff(const std::string& folder, const std::string& path, const Sink& sink) {
    const TemporaryFolder scratch;
    if (scratch.path().empty()) return;
    const GitRunner::Options options{
        .environment = {{"GIT_INDEX_FILE", scratch.path() + "/index"}}};
    if (!runGit({"add", "--intent-to-add", "--", path}, folder, options).succeeded()) return;
    if (!path.ends_with('/')) {
        runGitInto({"diff", "--", path}, folder, sink, options);
        return;
    }
    HunkNaming naming(sink);
    runGitInto(
        {"diff", "--", path}, folder, [&naming](std::string_view bytes) { naming.append(bytes); },
        options);
    naming.finish();
}

// Holds the start of a diff, up to its first hunk, to tell a changed file from a path HEAD
// lacks; then lets the rest through, or drops the whole of a new file's diff.
class NewFileWatch {
  public:
    explicit NewFileWatch(const Sink& sink) : sink_(sink) {}

    void append(std::string_view bytes) {
        written_ += bytes.size();
        if (decided_) {
            if (!newFile_) sink_(bytes);
            return;
        }
        held_.append(bytes);
        const size_t hunk = held_.find("\n@@");
        if (hunk == std::string::npos && held_.size() < 65536) return;
        decide(hunk == std::string::npos ? held_.size() : hunk);
    }
    // Lets through what is held; true when the diff was of a path HEAD lacks.
    bool finish() {
        if (!decided_) decide(held_.size());
        return newFile_;
    }
    size_t written() const { return written_; }

  private:
    void decide(size_t header) {
        decided_ = true;
        newFile_ = std::string_view(held_).substr(0, header).find("\nnew file mode ") !=
                   std::string_view::npos;
        if (!newFile_) sink_(held_);
        held_.clear();
        held_.shrink_to_fit();
    }

    const Sink& sink_;
    std::string held_;
    bool decided_ = false;
    bool newFile_ = false;
    size_t written_ = 0;
};

bool isUntracked(const std::string& folder, const std::string& path) {
    const auto listed =
        runGit({"ls-files", "-z", "--others", "--exclude-standard", "--", path}, folder);
    return listed.succeeded() && !listed.standardOutput.empty();
}

// The old path of a rename in the index whose new path is this one.
std::optional<std::string> renamedFrom(const std::string& folder, const std::string& path) {
    const auto renames =
        runGit({"diff", "--cached", "-M", "--name-status", "-z", "HEAD"}, folder).standardOutput;
    for (const auto& entry : GitLists::nameStatusEntries(renames))
        if (entry.status.starts_with('R') && entry.path == path) return entry.originalPath;
    return std::nullopt;
}

}  // namespace

void unifiedDiff(const std::string& folder, const std::string& path, const Sink& sink) {
    if (path.ends_with('/')) return newFilesDiff(folder, path, sink);
    NewFileWatch watch(sink);
    runGitInto({"diff", "HEAD", "--", path}, folder,
               [&watch](std::string_view bytes) { watch.append(bytes); });
    const bool newFile = watch.finish();
    if (watch.written() == 0) {
        if (isUntracked(folder, path)) newFilesDiff(folder, path, sink);
        return;
    }
    if (!newFile) return;
    // A path HEAD lacks may be the new name of a file renamed in the index: its diff is the
    // rename, with whatever changed in it. Otherwise it is the new file's, read again.
    if (const auto from = renamedFrom(folder, path))
        runGitInto({"diff", "-M", "HEAD", "--", *from, path}, folder, sink);
    else
        runGitInto({"diff", "HEAD", "--", path}, folder, sink);
}

std::string unifiedDiff(const std::string& folder, const std::string& path) {
    std::string diff;
    unifiedDiff(folder, path, [&diff](std::string_view bytes) { diff.append(bytes); });
    return diff;
}

}  // namespace vantry::WorkingTreeDiff
