/*
 * Turns the changed files and a commit's progress and result into the commit sheet's suggestions,
 * labels and alert text. The functions share no state and can be called in any order.
 */
#include "git_rules/commit_rules.h"

#include <set>

#include "git_rules/alert_files.h"
#include "git_rules/path_text.h"
#include "git_rules/result_text.h"

namespace vantry::CommitRules {

std::vector<std::string> commitSuggestions(const std::vector<ChangedFile>& files) {
    // A set, so ten css files still give one "Update styles".
    std::set<std::string> extensions;
    for (const auto& file : files) extensions.insert(lowerCasedExtension(file.path));

    std::vector<std::string> suggestions;
    if (extensions.contains("css") || extensions.contains("scss"))
        suggestions.push_back("Update styles");
    if (extensions.contains("tsx") || extensions.contains("jsx"))
        suggestions.push_back("Update components");
    // Adds to the suggestions above: app.tsx alone gives "Update components", then "Update
    // app.tsx". The general three replace nothing, because they are used only while the list is
    // empty, which includes a call with no files.
    if (files.size() == 1) {
        suggestions.push_back("Update " + fileNameOf(files.front().path));
    } else if (suggestions.empty()) {
        suggestions = {"Update UI", "Fix bug", "Add feature"};
    }
    if (suggestions.size() > 3) suggestions.resize(3);
    return suggestions;
}

std::string changedCountText(std::size_t count) { return countedNoun(count, "file") + " changed"; }

bool canCommit(const std::string& message, bool isCommitting) {
    return !message.empty() && !isCommitting;
}

std::string commitButtonTitle(bool pushAfterCommit) {
    return pushAfterCommit ? "Commit & Push" : "Commit";
}

std::string commitButtonSymbol(bool pushAfterCommit) {
    return pushAfterCommit ? "arrow.up.circle" : "checkmark.circle";
}

std::optional<std::string> failureMessage(const GitOperationResult& result) {
    const std::string lead = "There are conflicts in:\n";
    // Many files are counted here and listed below the sentence.
    if (result.kind() == GitOperationResult::Kind::conflict)
        return lead + AlertFiles::named(result.files(),
                                        [](const auto& files) { return joinedText(files, "\n"); });
    // Kinds other than conflict share the lead but separate with a line break through
    // sheetFailureText.
    return sheetFailureText(result, lead, "\n");
}

}  // namespace vantry::CommitRules
