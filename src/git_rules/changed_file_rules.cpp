#include "git_rules/changed_file_rules.h"

namespace vantry::ChangedFileRules {

SystemColor statusDotColor(const ChangedFile& file) {
    if (file.added >= 1 && file.removed == 0) return SystemColor::green;
    if (file.removed >= 1 && file.added == 0) return SystemColor::red;
    return SystemColor::orange;
}

std::optional<std::string> addedText(int added) {
    if (added < 1) return std::nullopt;
    return "+" + std::to_string(added);
}

std::optional<std::string> removedText(int removed) {
    if (removed < 1) return std::nullopt;
    return "-" + std::to_string(removed);
}

}  // namespace vantry::ChangedFileRules
