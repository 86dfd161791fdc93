#pragma once

#include <string>
#include <string_view>

#include "git/pull_preview.h"
#include "git_rules/git_colors.h"

namespace vantry {

// What the incoming-updates sheet's rows show.
namespace IncomingChangeRules {

// The avatar's letter: the author's first character, upper-cased; empty for no author.
std::string authorInitial(const std::string& author);

// The symbol, colour and label of an incoming file change's kind.
struct StatusStyle {
    std::string_view symbol;
    SystemColor color;
    std::string_view label;
};
StatusStyle statusStyle(IncomingFileChange::FileChangeStatus status);

}  // namespace IncomingChangeRules

}  // namespace vantry
