#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/observable.h"
#include "project/project_file.h"

namespace vantry {

// The source files of the open project, listed once in the background, and their ranking
// against the text typed after an "@" in the chat input. The list is never rescanned: a new
// index is made for a new chat panel.
//
// Main thread only, apart from the scan, which reads nothing but the fixed project path.
class ProjectFileIndex : public Observable, public std::enable_shared_from_this<ProjectFileIndex> {
  public:
    // A search returns at most this many files.
    static constexpr std::size_t maxResults = 20;

    struct ScoredFile {
        ProjectFile file;
        int score = 0;
    };

    // Makes the index for a project folder (absolute, without a trailing "/") and starts
    // its scan at once.
    static std::shared_ptr<ProjectFileIndex> create(std::string projectPath);
    ~ProjectFileIndex() override;
    ProjectFileIndex(const ProjectFileIndex&) = delete;
    ProjectFileIndex& operator=(const ProjectFileIndex&) = delete;

    // Published: the indexed files in ascending code-point order of their relative paths;
    // empty until the scan has finished.
    const std::vector<ProjectFile>& files() const { return files_; }
    const std::string& projectPath() const { return projectPath_; }

    // The lower-case extensions that are indexed, and the entry names that are skipped with
    // everything below them (compared exactly, case-sensitively).
    static const std::set<std::string, std::less<>>& includedExtensions();
    static const std::set<std::string, std::less<>>& excludedDirs();

    // The best files for a query (the text after the "@"), best first, at most maxResults.
    // An empty query gives the first files in path order.
    std::vector<ProjectFile> search(std::string_view query) const;

    // Lists the indexed files under a project folder, sorted. Hidden entries, excluded
    // folders, symbolic links and names that are not UTF-8 are passed over. Blocks.
    static std::vector<ProjectFile> scanFiles(const std::string& projectPath);

    // The files (in input order) whose score for the lower-cased query is above 0.
    static std::vector<ScoredFile> scoreFiles(const std::vector<ProjectFile>& files,
                                              std::string_view lowerQuery);

    // True when the pattern's characters occur in the text in order, not necessarily next
    // to each other. Characters are compared exactly, as a reader counts them.
    static bool fuzzyMatch(std::string_view text, std::string_view pattern);

  private:
    // The lower-cased name and path of one file, prepared for matching.
    struct SearchKey;

    explicit ProjectFileIndex(std::string projectPath);

    void buildIndex();
    void publish(std::vector<ProjectFile> files, std::vector<SearchKey> keys);

    static std::vector<ProjectFile> scanFiles(const std::string& projectPath,
                                              const std::function<bool()>& abandoned);

    std::vector<ProjectFile> files_;
    std::vector<SearchKey> keys_;  // one per entry of files_, same order
    const std::string projectPath_;
};

}  // namespace vantry
