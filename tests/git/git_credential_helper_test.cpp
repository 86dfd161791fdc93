// The git credential helper as git itself runs it: real git, the real Secret Service of
// this test program's session, and the helper file on disk.
#include "git/git_credential_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "storage/keychain_store.h"
#include "test_support.h"

using namespace vantry;
using namespace vantry::test;

namespace {

// Runs program with input on its standard input, through sh so the test needs no pipe
// plumbing of its own. git may not prompt: nobody would answer.
ProcessResult runWithInput(const std::string& input, std::vector<std::string> command) {
    std::vector<std::string> arguments = {
        "-c",
        "unset GIT_ASKPASS SSH_ASKPASS; export GIT_TERMINAL_PROMPT=0 GIT_CONFIG_NOSYSTEM=1; "
        "input=$1; shift; printf '%s' \"$input\" | \"$@\"",
        "sh", input};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return runProgram("sh", arguments);
}

// What `git credential fill` gets for a request, with Vantry's per-command options.
ProcessResult gitFill(const std::string& protocol, const std::string& host) {
    std::vector<std::string> command = {"git"};
    for (const auto& argument : GitCredentialHelper::gitConfigArguments()) {
        command.push_back(argument);
    }
    command.insert(command.end(), {"credential", "fill"});
    return runWithInput("protocol=" + protocol + "\nhost=" + host + "\n\n", command);
}

class GitCredentialHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KeychainStore::resetCacheForTesting();
        KeychainStore::saveGitHubToken(token);
        GitCredentialHelper::remove();
    }
    void TearDown() override { KeychainStore::clearGitHubToken(); }

    const std::string token = "gho_Helper0123456789abcdefXYZ";
};

}  // namespace

TEST_F(GitCredentialHelperTest, IsPrivateExecutableAndHoldsNoToken) {
    EXPECT_TRUE(GitCredentialHelper::gitConfigArguments().empty()) << "no helper yet";
    std::string error;
    ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;

    struct stat info {};
    ASSERT_EQ(::stat(GitCredentialHelper::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::string script = readFile(GitCredentialHelper::path());
    EXPECT_EQ(script.rfind("#!/bin/bash\n", 0), 0u);
    EXPECT_EQ(script.find(token), std::string::npos);
    EXPECT_NE(script.find("secret-tool lookup service com.vantry.app account github-access-token"),
              std::string::npos);

    EXPECT_EQ(GitCredentialHelper::gitConfigArguments(),
              (std::vector<std::string>{"-c", "credential.helper=", "-c",
                                        "credential.https://github.com.helper=!'" +
                                            GitCredentialHelper::path().string() + "'"}));

    // Installing again replaces the file in place; removing twice is fine.
    ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;
    GitCredentialHelper::remove();
    GitCredentialHelper::remove();
    EXPECT_FALSE(std::filesystem::exists(GitCredentialHelper::path()));
    EXPECT_TRUE(GitCredentialHelper::gitConfigArguments().empty());
}

TEST_F(GitCredentialHelperTest, HandsTheTokenOnlyToHttpsGitHub) {
    std::string error;
    ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;

    const ProcessResult github = gitFill("https", "github.com");
    ASSERT_TRUE(github.exit.success()) << github.standardError;
    EXPECT_NE(github.standardOutput.find("username=oauth2\n"), std::string::npos);
    EXPECT_NE(github.standardOutput.find("password=" + token + "\n"), std::string::npos);

    struct Case {
        const char* protocol;
        const char* host;
    };
    const Case others[] = {
        {"http", "github.com"},
        {"https", "gitlab.example"},
        {"https", "github.com.evil.example"},
        {"https", "github.com:8443"},
        {"https", "GITHUB.COM.evil"},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(std::string(c.protocol) + "://" + c.host);
        const ProcessResult result = gitFill(c.protocol, c.host);
        EXPECT_FALSE(result.exit.success()) << "git found no credentials and may not prompt";
        EXPECT_EQ(result.standardOutput.find(token), std::string::npos);
        EXPECT_EQ(result.standardError.find(token), std::string::npos);
        // Also when a user's own configuration hands the helper any host.
        const ProcessResult direct =
            runWithInput(std::string("protocol=") + c.protocol + "\nhost=" + c.host + "\n\n",
                         {GitCredentialHelper::path().string(), "get"});
        EXPECT_TRUE(direct.exit.success());
        EXPECT_EQ(direct.standardOutput, "");
    }

    // git's other actions hand the helper the password; it stores and prints nothing.
    for (const char* action : {"store", "erase"}) {
        const ProcessResult result =
            runWithInput("protocol=https\nhost=github.com\nusername=oauth2\npassword=x\n\n",
                         {GitCredentialHelper::path().string(), action});
        EXPECT_TRUE(result.exit.success()) << action;
        EXPECT_EQ(result.standardOutput, "") << action;
    }
}

TEST_F(GitCredentialHelperTest, ReadsTheTokenAtEachRun) {
    std::string error;
    ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;
    const auto get = [] {
        return runWithInput("protocol=https\nhost=github.com\n\n",
                            {GitCredentialHelper::path().string(), "get"})
            .standardOutput;
    };
    EXPECT_EQ(get(), "username=oauth2\npassword=" + token + "\n");

    KeychainStore::saveGitHubToken("gho_Replaced");
    EXPECT_EQ(get(), "username=oauth2\npassword=gho_Replaced\n");

    KeychainStore::clearGitHubToken();
    EXPECT_EQ(get(), "username=oauth2\npassword=\n") << "no item: nothing after password=";
}

TEST_F(GitCredentialHelperTest, WorksFromAFolderWithABlankInItsName) {
    TempDir home;
    const std::string dataHome = (home / "Application Support").string();
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    std::string error;
    EXPECT_TRUE(GitCredentialHelper::install(&error)) << error;
    EXPECT_EQ(GitCredentialHelper::path().string().rfind(dataHome, 0), 0u);
    const ProcessResult result = gitFill("https", "github.com");
    EXPECT_TRUE(result.exit.success()) << result.standardError;
    EXPECT_NE(result.standardOutput.find("password=" + token + "\n"), std::string::npos)
        << result.standardOutput << result.standardError;
    GitCredentialHelper::remove();

    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}
