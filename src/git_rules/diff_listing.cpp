/*
 * Runs the builder over a complete output in one piece, and reads line texts back as slices of one
 * shared string.
 */
#include "git_rules/diff_listing.h"

#include "git_rules/diff_listing_builder.h"

namespace vantry {

DiffListing DiffListing::of(std::string_view output) {
    DiffListingBuilder builder;
    builder.append(output);
    return builder.finish();
}

std::string_view DiffListing::text(std::size_t index) const {
    const auto& line = lines_[index];
    // Slices a view, not the string: std::string::substr would return a temporary and leave the
    // result dangling.
    return std::string_view(text_).substr(line.textStart, line.textSize);
}

std::string DiffListing::hiddenText(std::uint64_t count) {
    if (count == 0) return {};
    return "... " + std::to_string(count) + (count == 1 ? " more character" : " more characters");
}

}  // namespace vantry
