#include "git_repo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/git_runner.h"

namespace vantry::test {

namespace {

void setIdentity() {
    static const bool done = [] {
        ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
        ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
        ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
        ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
        return true;
    }();
    (void)done;
}

}  // namespace

std::string git(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                bool mayFail) {
    setIdentity();
    const auto result = GitRunner::run(arguments, folder.string());
    if (!mayFail) {
        std::string line = "git";
        for (const auto& argument : arguments) line += " " + argument;
        EXPECT_TRUE(result.succeeded()) << line << "\n" << result.combinedText();
    }
    return result.combinedText();
}

void gitInit(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    git(folder, {"init", "-q", "-b", "main"});
}

void gitInitBare(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    git(folder, {"init", "-q", "--bare", "-b", "main"});
}

void gitCommitAll(const std::filesystem::path& folder, const std::string& message) {
    git(folder, {"add", "-A"});
    git(folder, {"commit", "-q", "-m", message});
}

std::string gitHead(const std::filesystem::path& folder) {
    std::string text = git(folder, {"rev-parse", "HEAD"});
    return text.substr(0, text.find('\n'));
}

}  // namespace vantry::test
