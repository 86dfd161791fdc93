/*
 * Joins pieces, counts nouns and words an unsuccessful git result, whose conflicting paths go
 * through the same joining.
 */
#include "git_rules/result_text.h"

namespace vantry {

std::string joinedText(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string text;
    for (const auto& piece : pieces) {
        // Addresses are compared, not texts, so a later piece equal to the first still gets its
        // separator: "a" and "a" with "," give "a,a". An empty list never reaches front().
        if (&piece != &pieces.front()) text += separator;
        text += piece;
    }
    return text;
}

std::string countedNoun(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::optional<std::string> sheetFailureText(const GitOperationResult& result,
                                            std::string_view conflictLead,
                                            std::string_view pathSeparator) {
    using Kind = GitOperationResult::Kind;
    switch (result.kind()) {
        case Kind::success:
        case Kind::pulledWithOverlaps:
            return std::nullopt;
        case Kind::error:
            return result.message();
        case Kind::conflict:
            return std::string(conflictLead) + joinedText(result.files(), pathSeparator);
        case Kind::authRequired:
            return "Please connect to GitHub first";
    }
    // Reached only by a value outside the enumeration, since each kind above returns.
    return std::nullopt;
}

}  // namespace vantry
