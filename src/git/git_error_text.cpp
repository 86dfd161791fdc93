#include "git/git_error_text.h"

#include <string_view>

#include "platform/text_split.h"

namespace vantry::GitErrorText {

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

void removeAll(std::string& text, std::string_view word) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at))
        text.erase(at, word.size());
}

// The first n characters (not bytes) of UTF-8 text; invalid bytes count one each.
std::string firstCharacters(std::string_view text, size_t n) {
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < n; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

}  // namespace

std::string friendlyGitError(const std::string& output) {
    struct Row {
        std::string_view keyword;
        const char* sentence;
    };
    static constexpr Row rows[] = {
        {"Authentication", authenticationFailed},
        {"403", authenticationFailed},
        {"401", authenticationFailed},
        {"non-fast-forward", pushRejected},
        {"rejected", pushRejected},
        {"Could not resolve host", "Can't connect to GitHub. Check your internet connection."},
        {"unable to access", "Can't connect to GitHub. Check your internet connection."},
        {"Permission denied", "You don't have permission to push to this repository."},
        {"not a git repository", "This folder is not a git repository."},
        {"diverged", "Your local and remote branches have diverged. Pull first."},
    };
    for (const auto& row : rows)
        if (contains(output, row.keyword)) return row.sentence;

    std::string rest = output;
    removeAll(rest, "fatal: ");
    removeAll(rest, "error: ");
    return firstCharacters(trimmed(rest), 100);
}

std::vector<std::string> parseConflictFiles(const std::string& output) {
    static constexpr std::string_view marker = "Merge conflict in ";
    std::vector<std::string> files;
    for (const auto line : split(output, '\n')) {
        if (!contains(line, "CONFLICT")) continue;
        const auto at = line.find(marker);
        if (at == std::string_view::npos) continue;
        auto path = line.substr(at + marker.size());
        // White space only, not line breaks: a carriage return stays.
        const auto first = path.find_first_not_of(" \t");
        const auto last = path.find_last_not_of(" \t");
        files.emplace_back(first == std::string_view::npos ? std::string_view()
                                                           : path.substr(first, last - first + 1));
    }
    return files;
}

bool mentionsAuthentication(const std::string& output) {
    return contains(output, "Authentication") || contains(output, "403") || contains(output, "401");
}

}  // namespace vantry::GitErrorText
