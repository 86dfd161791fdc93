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

// Puts the file's name after each hunk header of a diff of several new files ("@@ -0,0
// +1,3 @@ components/Button.tsx"), where git leaves room for a heading, since the file
// headers themselves are not shown.
std::string namingHunks(const std::string& diff) {
    std::string named;
    named.reserve(diff.size());
    std::string file;
    size_t start = 0;
    while (start < diff.size()) {
        size_t end = diff.find('\n', start);
        if (end == std::string::npos) end = diff.size();
        const std::string_view line(diff.data() + start, end - start);
        named.append(line);
        if (line.starts_with("+++ ")) {
            file = line.substr(4);
            if (file.starts_with("b/")) file.erase(0, 2);
        } else if (line.starts_with("@@ ") && line.ends_with(" @@") && !file.empty()) {
            named.append(" ").append(file);
        }
        if (end < diff.size()) named.push_back('\n');
        start = end + 1;
    }
    return named;
}

// Each new file at the path (a file, or the files of a folder git does not ignore) as a
// diff of added lines: they are entered in a throw-away index as files about to be added,
// which git then compares with the working tree. The project's own index is not touched.
std::string newFilesDiff(const std::string& folder, const std::string& path) {
    const TemporaryFolder scratch;
    if (scratch.path().empty()) return {};
    const GitRunner::Options options{
        .environment = {{"GIT_INDEX_FILE", scratch.path() + "/index"}}};
    if (!runGit({"add", "--intent-to-add", "--", path}, folder, options).succeeded()) return {};
    auto diff = runGit({"diff", "--", path}, folder, options);
    if (!diff.succeeded()) return {};
    return path.ends_with('/') ? namingHunks(diff.standardOutput) : diff.standardOutput;
}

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

std::string unifiedDiff(const std::string& folder, const std::string& path) {
    if (path.ends_with('/')) return newFilesDiff(folder, path);
    std::string diff = runGit({"diff", "HEAD", "--", path}, folder).standardOutput;
    if (diff.empty()) return isUntracked(folder, path) ? newFilesDiff(folder, path) : diff;
    // A path HEAD lacks may be the new name of a file renamed in the index: its diff is the
    // rename, with whatever changed in it.
    if (diff.find("\nnew file mode ") != std::string::npos) {
        if (const auto from = renamedFrom(folder, path))
            diff = runGit({"diff", "-M", "HEAD", "--", *from, path}, folder).standardOutput;
    }
    return diff;
}

}  // namespace vantry::WorkingTreeDiff
