#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inspect/element_info.h"

namespace vantry {

// What the chat panel turns into prompt text, kept apart from the widgets so it can be
// checked alone.

// "Before: ", the prompt's first 30 characters as a reader counts them, and "..."
// (always, also after a shorter prompt).
std::string checkpointDescription(const std::string& prompt);

// One line naming an inspected element: component (or <tag>), source file and line, and
// its id or else its first class.
std::string elementDescription(const ElementInfo& element);

// Dropped paths as prompt text: a path with a space in double quotes, joined by spaces.
std::string formatDroppedPaths(const std::vector<std::string>& paths);

// The mention list's highlight after an arrow key, for a list of `count` files.
int movedSelection(int index, std::size_t count, bool down);

}  // namespace vantry
