#include "platform/git_head_reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/text_split.h"

namespace vantry::GitHeadReader {

namespace fs = std::filesystem;

namespace {

// Symbolic refs pointing at symbolic refs are legal; git itself gives up after five.
constexpr int maxSymbolicDepth = 5;

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isObjectName(std::string_view text) {
    if (text.size() != 40 && text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The folder a ".git" file ("gitdir: <path>") points to, relative to the work tree.
std::optional<fs::path> gitFolder(const fs::path& workTree) {
    const fs::path dotGit = workTree / ".git";
    std::error_code error;
    if (fs::is_directory(dotGit, error)) return dotGit;
    const auto text = readSmallFile(dotGit);
    constexpr std::string_view prefix = "gitdir: ";
    if (!text || !text->starts_with(prefix)) return std::nullopt;
    const fs::path target(std::string(trimmed(std::string_view(*text).substr(prefix.size()))));
    return target.is_absolute() ? target : workTree / target;
}

// A linked worktree keeps its own HEAD but shares the branches of the main repository.
fs::path commonFolder(const fs::path& gitDir) {
    const auto text = readSmallFile(gitDir / "commondir");
    if (!text) return gitDir;
    const fs::path target(std::string(trimmed(*text)));
    return target.is_absolute() ? target : gitDir / target;
}

std::optional<std::string> packedRef(const fs::path& commonDir, std::string_view name) {
    const auto text = readSmallFile(commonDir / "packed-refs");
    if (!text) return std::nullopt;
    for (auto line : nonEmptyLines(*text)) {
        // "# pack-refs with: ..." and the "^<peeled>" lines of annotated tags are skipped.
        if (line.front() == '#' || line.front() == '^') continue;
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        if (trimmed(line.substr(space + 1)) == name && isObjectName(line.substr(0, space))) {
            return std::string(line.substr(0, space));
        }
    }
    return std::nullopt;
}

// Only shared refs are read; a name that could leave the refs folder is not.
bool isReadableRefName(std::string_view name) {
    return name.starts_with("refs/heads/") && name.find("..") == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> currentHead(const std::string& workTree) {
    const auto gitDir = gitFolder(workTree);
    if (!gitDir) return std::nullopt;
    const fs::path commonDir = commonFolder(*gitDir);
    std::error_code error;
    // The reftable store keeps refs in binary tables; git answers for those.
    if (fs::exists(commonDir / "reftable", error)) return std::nullopt;

    auto text = readSmallFile(*gitDir / "HEAD");
    for (int depth = 0; text && depth < maxSymbolicDepth; ++depth) {
        const std::string_view value = trimmed(*text);
        if (isObjectName(value)) return std::string(value);
        constexpr std::string_view prefix = "ref: ";
        if (!value.starts_with(prefix)) return std::nullopt;
        const std::string name(trimmed(value.substr(prefix.size())));
        if (!isReadableRefName(name)) return std::nullopt;
        // A loose ref wins over its packed copy, as in git.
        text = readSmallFile(commonDir / name);
        if (!text) return packedRef(commonDir, name);
    }
    return std::nullopt;
}

}  // namespace vantry::GitHeadReader
