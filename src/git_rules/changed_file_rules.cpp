/*
 * Derives the colours and texts of a changed file's row from its line counts, its path and its
 * flags. The flags are tested before the counts or the file type, so a special state wins over the
 * ordinary display.
 */
#include "git_rules/changed_file_rules.h"

#include "git_rules/file_type_badge.h"
#include "git_rules/path_text.h"

namespace vantry::ChangedFileRules {

SystemColor statusDotColor(const ChangedFile& file) {
    // Comes first because such a file may have any counts, which would otherwise pick the colour.
    if (file.showsBothVersions) return SystemColor::red;
    if (file.added >= 1 && file.removed == 0) return SystemColor::green;
    if (file.removed >= 1 && file.added == 0) return SystemColor::red;
    // Left for mixed counts such as 3 added and 2 removed, and for 0 and 0.
    return SystemColor::orange;
}

CountTexts countTexts(const ChangedFile& file) {
    if (file.showsBothVersions) return {std::nullopt, "Still shows both versions"};
    return {addedText(file.added), removedText(file.removed)};
}

std::optional<std::string> addedText(int added) {
    if (added < 1) return std::nullopt;
    return "+" + std::to_string(added);
}

std::optional<std::string> removedText(int removed) {
    if (removed < 1) return std::nullopt;
    return "-" + std::to_string(removed);
}

std::string badgeLabel(const ChangedFile& file) {
    // The submodule test precedes the folder test, so an entry that is both reads "SUB".
    if (file.isSubmodule) return "SUB";
    if (file.isFolder()) return "DIR";
    return fileTypeLabel(file.path);
}

SrgbColor badgeColor(const ChangedFile& file) {
    if (file.isSubmodule || file.isFolder()) return textSecondaryColor;
    return fileTypeColor(file.path);
}

std::string detailText(const ChangedFile& file) {
    const std::string folder = folderOf(file.path);
    if (!file.isSubmodule) return folder;
    // An empty folder adds no "in" part.
    return folder.empty() ? "Submodule" : "Submodule in " + folder;
}

bool offersDiscard(const ChangedFile& file) { return !file.isSubmodule; }

}  // namespace vantry::ChangedFileRules
