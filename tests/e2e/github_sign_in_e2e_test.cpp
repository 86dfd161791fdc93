// End to end: the real vantry binary signs in to a fake GitHub. The sign-in opens the
// authorize page in a stand-in browser (the default http handler of this test's own XDG
// folders), GitHub's redirect arrives as a second `vantry fendro://github-callback?...`,
// and the token ends in this test's Secret Service with the credential helper beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "git/git_credential_helper.h"
#include "loopback_server.h"
#include "platform/debug_log.h"
#include "running_vantry.h"
#include "stand_in_browser.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

constexpr const char* clientId = "Iv1e2e0123456789abcd";
constexpr const char* clientSecret = "fedcba9876543210fedcba9876543210fedcba98";
constexpr const char* token = "gho_EndToEnd0123456789";

std::string secretToolLookup() {
    return test::runProgram("secret-tool", {"lookup", "service", "com.vantry.app", "account",
                                            "github-access-token"})
        .standardOutput;
}

}  // namespace

TEST(GitHubSignIn, TheRealBinarySignsInThroughTheBrowserAndTheCallbackUrl) {
    test::runProgram("secret-tool",
                     {"clear", "service", "com.vantry.app", "account", "github-access-token"});
    test::LoopbackServer github;
    github.serve("/login/oauth/access_token",
                 {200, std::string(R"({"access_token": ")") + token + R"(", "scope": "repo"})",
                  false, "application/json"});
    github.serve("/user", {200, R"({"id": 77, "login": "grace", "name": "Grace H"})", false,
                           "application/json"});
    github.serve("/user/repos",
                 {200,
                  R"([{"id": 1, "name": "site", "full_name": "grace/site", "description": null,
                       "clone_url": "https://github.com/grace/site.git", "private": true,
                       "updated_at": "2024-06-01T08:00:00Z", "owner": {"login": "grace"}}])",
                  false, "application/json"});
    test::StandInBrowser browser;
    browser.clear();
    // The binary inherits these: GitHub is the loopback server, the OAuth app a test one.
    ::setenv("VANTRY_GITHUB_WEB_URL", github.url().c_str(), 1);
    ::setenv("VANTRY_GITHUB_API_URL", github.url().c_str(), 1);
    ::setenv("VANTRY_GITHUB_CLIENT_ID", clientId, 1);
    ::setenv("VANTRY_GITHUB_CLIENT_SECRET", clientSecret, 1);

    test::RunningVantry vantry;
    ASSERT_TRUE(vantry.started()) << vantry.startError();
    ASSERT_TRUE(vantry.waitForOutput("[GitHubAuth] No existing token found")) << vantry.output();

    // The sign-in, as a sign-in button starts it: the application's action, over D-Bus.
    const ProcessResult activated =
        test::runProgram("gdbus", {"call", "--session", "--dest", "com.vantry.app", "--object-path",
                                   "/com/vantry/app", "--method", "org.gtk.Actions.Activate",
                                   "github-sign-in", "[]", "{}"});
    ASSERT_TRUE(activated.exit.success()) << activated.standardError;
    ASSERT_TRUE(vantry.waitForOutput("[GitHubAuth] Opened browser for authorization"))
        << vantry.output();
    ASSERT_TRUE(browser.waitForUrls(1)) << "the browser was never asked to open the page";

    const std::string authorize = browser.urls().front();
    const std::regex page(
        "^" + github.url() + "/login/oauth/authorize\\?client_id=" + clientId +
        "&redirect_uri=fendro://github-callback&scope=repo&state=([0-9A-F-]{36})$");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(authorize, match, page)) << authorize;
    const std::string state = match[1];

    // GitHub sends the browser back; the desktop starts vantry with the callback URL, and
    // that second start hands it to the running one.
    const ProcessResult callback = test::runProgram(
        VANTRY_BINARY, {"fendro://github-callback?code=e2e-code-4711&state=" + state});
    EXPECT_TRUE(callback.exit.success()) << callback.standardError;

    ASSERT_TRUE(vantry.waitForOutput("[GitHubAuth] Token valid, user: grace")) << vantry.output();
    ASSERT_TRUE(vantry.waitForOutput("[GitHubAuth] Fetched 1 repositories")) << vantry.output();
    EXPECT_NE(vantry.output().find("[Vantry] Received URL: fendro://github-callback\n"),
              std::string::npos);

    EXPECT_EQ(secretToolLookup(), token) << "the token is in the Secret Service";
    const auto exchanges = github.requestsTo("/login/oauth/access_token");
    ASSERT_EQ(exchanges.size(), 1u);
    const auto body = nlohmann::json::parse(exchanges[0].body);
    EXPECT_EQ(body["code"], "e2e-code-4711");
    EXPECT_EQ(body["client_id"], clientId);
    EXPECT_EQ(body["client_secret"], clientSecret);
    EXPECT_EQ(github.requestsTo("/user").at(0).header("authorization"),
              std::string("Bearer ") + token);

    struct stat helper {};
    ASSERT_EQ(::stat(GitCredentialHelper::path().c_str(), &helper), 0) << "the helper exists";
    EXPECT_EQ(helper.st_mode & 07777, 0700u);
    EXPECT_EQ(test::readFile(GitCredentialHelper::path()).find(token), std::string::npos);

    const std::string log = test::readFile(DebugLogSink::defaultPath());
    for (const std::string& secret :
         {std::string(token), std::string("e2e-code-4711"), state, std::string(clientSecret)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " reached the log";
    }
}
