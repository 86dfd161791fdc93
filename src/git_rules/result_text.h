#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_operation_result.h"

namespace vantry {

// The pieces joined with the separator between them.
std::string joinedText(const std::vector<std::string>& pieces, std::string_view separator);

// The count, a blank, then the noun, with "s" unless the count is exactly 1 ("1 file",
// "0 files", "12 updates").
std::string countedNoun(std::size_t count, std::string_view noun);

// What a sheet's alert says about a commit's or a pull's result: nothing for a success or
// a pull done with overlaps (the sheet closes), the error's sentence, the lead and the
// conflicting paths, or the plea to connect to GitHub.
std::optional<std::string> sheetFailureText(const GitOperationResult& result,
                                            std::string_view conflictLead,
                                            std::string_view pathSeparator);

}  // namespace vantry
