/*
 * Builds the short texts around a prompt: checkpoint labels, descriptions of a picked element and
 * dropped paths, plus the arithmetic for moving a list selection. The functions keep no state and
 * work from their arguments alone.
 */
#include "prompt/prompt_rules.h"

#include <algorithm>

#include "platform/perceived_text.h"

namespace vantry {

namespace {

// Characters of the prompt that name its checkpoint.
constexpr std::size_t checkpointPromptCharacters = 30;
// A first class this long or longer says nothing useful about the element.
constexpr std::size_t maxClassCharacters = 30;

// The last part of a "/"-separated path, trailing separators ignored.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A path of just "/" is returned whole; cutting after its slash would leave nothing.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

std::size_t characterCount(const std::string& text) {
    return perceivedLength(perceivedPrefix(text, text.size()));
}

}  // namespace

// The dots are added even when the prompt is short enough to fit uncut.
std::string checkpointDescription(const std::string& prompt) {
    return "Before: " + perceivedPrefix(prompt, checkpointPromptCharacters) + "...";
}

std::string elementDescription(const ElementInfo& element) {
    std::string description;
    if (element.componentName && !element.componentName->empty())
        description = *element.componentName;
    else
        description = "<" + element.tagName + ">";
    if (element.source) {
        description += " in " + lastPathComponent(element.source->file) + ":" +
                       std::to_string(element.source->line);
    }
    // An id takes precedence, so the class is looked at only without one.
    if (element.elementId && !element.elementId->empty())
        return description + " (id=\"" + *element.elementId + "\")";
    if (element.className && !element.className->empty()) {
        const std::string& classes = *element.className;
        const std::string firstClass = classes.substr(0, classes.find(' '));
        // Counted in perceived characters, not bytes: 29 are shown, 30 are left out.
        if (characterCount(firstClass) < maxClassCharacters)
            description += " (class=\"" + firstClass + "\")";
    }
    return description;
}

std::string formatDroppedPaths(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) {
        if (!text.empty()) text += ' ';
        // Only a blank brings quotes, so the paths /a and /b c become /a "/b c".
        if (path.find(' ') != std::string::npos)
            text += "\"" + path + "\"";
        else
            text += path;
    }
    return text;
}

int movedSelection(int index, std::size_t count, bool down) {
    if (down) {
        // An empty list counts as one row, which keeps the result at 0 instead of -1. The
        // selection stops at either end without wrapping: with 3 rows, down from 2 stays at 2.
        const int last = static_cast<int>(std::max<std::size_t>(count, 1)) - 1;
        return std::min(index + 1, last);
    }
    return std::max(index - 1, 0);
}

}  // namespace vantry
