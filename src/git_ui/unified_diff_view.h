#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git_rules/diff_listing.h"
#include "git_ui/diff_line_row.h"
#include "widgets/scrolled_list.h"
#include "widgets/view_lifetime.h"

namespace vantry {

class GitDiffTracker;

// One file's changes against the last commit, as a unified diff: line numbers, prefix and
// text, coloured by the kind of line; "Binary file" for a binary file; or "Unable to load
// diff". The lines are a lazily built list of drawn rows, so a diff of any length costs the
// rows in view, and a line of any length the start of it that is shown. git runs, and its
// output is read as it comes, off the main thread. The view keeps one result per path for
// as long as it lives, and loads a path once.
class UnifiedDiffView : public Gtk::Stack {
  public:
    explicit UnifiedDiffView(std::weak_ptr<GitDiffTracker> gitDiffTracker);
    ~UnifiedDiffView() override;

    // Shows the path's diff, loading it first unless it is held or already loading.
    void setFilePath(const std::string& filePath);
    const std::string& filePath() const { return filePath_; }

    // What is shown, for tests.
    enum class Shown { nothing, diff, binary, unavailable };
    Shown shown() const;
    // The diff shown; none unless a diff is shown.
    const DiffListing* shownDiff() const;
    ScrolledList<DiffLineRow>& lines() { return lines_; }
    // Whether a result for the path is held.
    bool holds(const std::string& filePath) const { return results_.contains(filePath); }
    // Runs after a result is stored (for tests and the benchmark).
    void setOnResult(std::function<void(const std::string& filePath)> onResult) {
        onResult_ = std::move(onResult);
    }

    // The diff of the path in the folder: none when git prints nothing (no change against
    // the last commit, a file git does not track, or a failure). Blocks: off the main thread.
    static std::optional<DiffListing> loadDiff(const std::string& folder,
                                               const std::string& filePath);

  private:
    // None: no diff is available for the path.
    using Result = std::shared_ptr<const DiffListing>;

    void startLoad(const std::string& filePath);
    void store(const std::string& filePath, Result result);
    void showCurrent();

    std::weak_ptr<GitDiffTracker> gitDiffTracker_;
    std::string filePath_;
    std::map<std::string, Result> results_;
    std::set<std::string> loading_;
    // The result the list shows.
    Result shown_;
    std::function<void(const std::string&)> onResult_;

    Gtk::Box empty_;
    ScrolledList<DiffLineRow> lines_;
    Gtk::Label binary_;
    Gtk::Label unavailable_;
    // Last: goes first, so no load's completion reaches a half-destroyed view.
    ViewLifetime lifetime_;
};

}  // namespace vantry
