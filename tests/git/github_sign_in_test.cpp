// The browser sign-in against a fake GitHub: the authorize page opened in a stand-in
// browser, the checks of the callback URL, and the token exchange, ending in the real
// Secret Service.
#include <gtest/gtest.h>

#include <regex>

#include "fake_github.h"
#include "stand_in_browser.h"

using namespace vantry;
using namespace vantry::test;
using Kind = GitHubAuthState::Kind;

namespace {

constexpr const char* tokenPath = "/login/oauth/access_token";

class GitHubSignInTest : public FakeGitHubTest {
  protected:
    // Starts a sign-in and returns its state value, as the authorize page received it.
    std::string startSignIn() {
        // Forgets the pages of earlier sign-ins, so that waiting for one URL means the page of
        // this one.
        browser.clear();
        manager().startOAuthFlow();
        EXPECT_EQ(manager().authState().kind(), Kind::connecting);
        EXPECT_TRUE(browser.waitForUrls(1)) << "the browser never opened";
        const auto urls = browser.urls();
        // ASSERT cannot be used in a function that returns a value, and the EXPECT above does not
        // stop it. Without this return, back() would be called on an empty list.
        if (urls.empty()) return {};
        std::smatch match;
        // The leading ? or & makes sure that a whole parameter named state is matched, and the
        // group ends at the next &.
        const std::regex state("[?&]state=([^&]*)");
        EXPECT_TRUE(std::regex_search(urls.back(), match, state)) << urls.back();
        return match[1];
    }

    // The query is passed with its leading ? or #, so a test can also send a bare URL or one with
    // just a fragment.
    void callback(const std::string& query) {
        manager().handleCallback("fendro://github-callback" + query);
    }

    StandInBrowser browser;
};

}  // namespace

TEST_F(GitHubSignInTest, StartOpensTheAuthorizePageWithAnUnguessableState) {
    const std::string first = startSignIn();
    EXPECT_TRUE(logHas("[GitHubAuth] Starting OAuth flow"));
    EXPECT_TRUE(logHas("[GitHubAuth] Opened browser for authorization"));
    EXPECT_EQ(browser.urls().front(),
              github.url("/login/oauth/authorize?client_id=") + fakeClientId +
                  "&redirect_uri=fendro://github-callback&scope=repo&state=" + first);
    EXPECT_EQ(manager().pendingState(), first);
    // The form of a random UUID in capitals: the fixed 4 marks the version, and 8, 9, A or B the
    // variant.
    const std::regex uuidForm(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, uuidForm)) << first;

    // The first sign-in was not finished. Starting again must replace its state value with a new
    // one instead of reusing it.
    const std::string second = startSignIn();
    EXPECT_NE(second, first);
    EXPECT_EQ(manager().pendingState(), second);
    EXPECT_EQ(log().find(first), std::string::npos) << "a state value reached the log";
}

TEST_F(GitHubSignInTest, WithoutAClientIdNoAuthorizePageCanBeBuilt) {
    GitHubSettings unconfigured = settings();
    unconfigured.clientId.clear();
    // Without a client id the flow goes straight to the error state, before a browser is opened.
    auto& account = manager(unconfigured);
    account.startOAuthFlow();
    EXPECT_EQ(account.authState().kind(), Kind::error);
    EXPECT_EQ(account.authState().message(), "Failed to build authorization URL");
    EXPECT_FALSE(logHas("[GitHubAuth] Opened browser for authorization"));
}

TEST_F(GitHubSignInTest, RejectedCallbacksTellWhyAndKeepThePendingSignIn) {
    // {S} stands for the pending state value.
    struct Case {
        const char* query;
        const char* message;
        bool logsMismatch;
    };
    // The state is checked before the error text is believed: with a wrong or missing state, the
    // description "Denied" gives way to the mismatch message. With the right state the decoded
    // description is shown, or the error code if the description is missing or has no value. The
    // last row adds one character to the right state, so a comparison of the beginning alone would
    // not do.
    const Case cases[] = {
        {"?error=access_denied&error_description=The%20user%20denied%20access&state={S}",
         "The user denied access", false},
        {"?error=access_denied&state={S}", "access_denied", false},
        {"?error=access_denied&error_description&state={S}", "access_denied", false},
        {"?error=access_denied&error_description=Denied&state=0000",
         "State mismatch - possible security issue", true},
        {"?error=access_denied&error_description=Denied",
         "State mismatch - possible security issue", true},
        {"", "Invalid callback URL", false},
        {"#code=abc&state={S}", "Invalid callback URL", false},
        {"?code=abc", "Missing code or state in callback", false},
        {"?code=abc&state", "Missing code or state in callback", false},
        {"?state={S}", "Missing code or state in callback", false},
        {"?code&state={S}", "Missing code or state in callback", false},
        {"?code=abc&state=0000", "State mismatch - possible security issue", true},
        {"?code=abc&state={S}x", "State mismatch - possible security issue", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // A rejected callback leaves its sign-in pending, so each case starts a new one and gets
        // its own state value.
        const std::string state = startSignIn();
        std::string query = c.query;
        if (const size_t at = query.find("{S}"); at != std::string::npos) {
            query.replace(at, 3, state);
        }
        // The log keeps growing over the cases. Remembering its length limits the checks to what
        // this callback wrote, so an earlier mismatch line cannot count for this case.
        const size_t logBefore = log().size();
        callback(query);
        EXPECT_EQ(manager().authState().kind(), Kind::error);
        EXPECT_EQ(manager().authState().message(), c.message);
        EXPECT_EQ(manager().pendingState(), state) << "the sign-in in progress stays";
        const std::string logged = log().substr(logBefore);
        // The bracket before the text and the line break after it pin down the end of the message,
        // so a state value appended to it would be noticed.
        EXPECT_EQ(logged.find("] [GitHubAuth] State mismatch\n") != std::string::npos,
                  c.logsMismatch)
            << logged;
        // The URL is logged without its query or fragment, which keeps the code and the state
        // value out of the log.
        EXPECT_NE(logged.find("] [GitHubAuth] Handling callback: fendro://github-callback\n"),
                  std::string::npos)
            << logged;
    }
    EXPECT_TRUE(logHas("[GitHubAuth] OAuth error: The user denied access"));
    EXPECT_FALSE(logHas("[GitHubAuth] OAuth error: Denied")) << "believed a foreign error";
    // These two messages are shown through the account's state but not logged.
    EXPECT_EQ(log().find("Invalid callback URL"), std::string::npos);
    EXPECT_EQ(log().find("Missing code or state"), std::string::npos);
    EXPECT_EQ(log().find("abc"), std::string::npos) << "a code reached the log";
    EXPECT_TRUE(github.requestsTo(tokenPath).empty()) << "no code was exchanged";
}

// The made-up state has 36 characters, the length of a real one, so it is refused because no
// sign-in is pending and not because of its form.
TEST_F(GitHubSignInTest, ACallbackWithoutAPendingSignInIsAMismatch) {
    // As after a restart: nothing was started in this run.
    manager().handleCallback("fendro://github-callback?code=abc&state=" + std::string(36, 'A'));
    EXPECT_EQ(manager().authState().message(), "State mismatch - possible security issue");
    EXPECT_FALSE(manager().pendingState());
}

TEST_F(GitHubSignInTest, ASecondSignInInvalidatesTheFirst) {
    github.serve(tokenPath, jsonAnswer(200, R"({"access_token": "gho_second"})"));
    github.serve("/user", jsonAnswer(200, userJson()));
    github.serve("/user/repos", jsonAnswer(200, "[]"));
    const std::string first = startSignIn();
    const std::string second = startSignIn();

    callback("?code=first-code&state=" + first);
    EXPECT_EQ(manager().authState().message(), "State mismatch - possible security issue");
    // The stale callback must not use up the newer sign-in, or the valid callback below would fail
    // as well.
    EXPECT_EQ(manager().pendingState(), second);

    callback("?code=second-code&state=" + second);
    // The state value is cleared inside handleCallback, before the exchange is answered, so a
    // repeated callback finds nothing to match.
    EXPECT_FALSE(manager().pendingState()) << "a state is good once";
    ASSERT_TRUE(waitForState(Kind::connected));
    const auto exchanges = github.requestsTo(tokenPath);
    // One exchange in total: the code of the refused callback was not sent to GitHub.
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(exchanges[0].body)["code"], "second-code");
}

TEST_F(GitHubSignInTest, TokenExchangeAnswers) {
    github.serve("/user", jsonAnswer(200, userJson()));
    github.serve("/user/repos", jsonAnswer(200, "[]"));
    struct Case {
        const char* what;
        LoopbackServer::Answer answer;
        const char* message;  // null: signed in
    };
    // Every answer here has status 200, even the errors, so the body has to decide. An error is
    // shown by its description if that is text, and by its code otherwise; a description of 4
    // therefore falls back to bad_verification_code.
    const Case cases[] = {
        {"token", jsonAnswer(200, R"({"access_token": "gho_fresh", "token_type": "bearer"})"),
         nullptr},
        {"error and description", jsonAnswer(200, R"({"error": "bad_verification_code",
                             "error_description": "The code passed is incorrect or expired."})"),
         "The code passed is incorrect or expired."},
        {"error alone", jsonAnswer(200, R"({"error": "bad_verification_code"})"),
         "bad_verification_code"},
        {"error with a non-text description",
         jsonAnswer(200, R"({"error": "bad_verification_code", "error_description": 4})"),
         "bad_verification_code"},
        {"empty object", jsonAnswer(200, "{}"), "Unexpected response format"},
        {"token not text", jsonAnswer(200, R"({"access_token": 12})"),
         "Unexpected response format"},
        {"a list", jsonAnswer(200, "[]"), "Unexpected response format"},
        {"not JSON", jsonAnswer(200, "access_token=gho_form&scope=repo"),
         "Failed to parse response"},
        {"no body", jsonAnswer(200, ""), "No response from GitHub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        github.serve(tokenPath, c.answer);
        // Lets the exchange read further down with at(0) be the one of this case.
        github.clearRequests();
        const std::string state = startSignIn();
        // The code is built from the first three letters of the case name, so the case "token"
        // sends code-tok, which the comparison of the request body expects.
        callback("?code=code-" + std::string(c.what).substr(0, 3) + "&state=" + state);
        EXPECT_TRUE(logHas("[GitHubAuth] Exchanging code for token"));
        // Waits for either outcome, so a wrong one fails in the checks below instead of running
        // into the time limit. startSignIn has moved the state to connecting, so the error of the
        // case before cannot end the wait.
        ASSERT_TRUE(waitFor([&] {
            const Kind kind = manager().authState().kind();
            return kind == Kind::error || kind == Kind::connected;
        }));
        if (c.message) {
            EXPECT_EQ(manager().authState().message(), c.message);
            continue;
        }
        EXPECT_TRUE(logHas("[GitHubAuth] Got access token"));
        // The new token must already be readable from the keyring once the state is connected.
        EXPECT_EQ(KeychainStore::readGitHubToken(), "gho_fresh");
        EXPECT_TRUE(std::filesystem::exists(GitCredentialHelper::path()));
        EXPECT_TRUE(manager().isAuthenticated());
        // The user check after the exchange has to use the new token.
        EXPECT_EQ(github.requestsTo("/user").back().header("authorization"), "Bearer gho_fresh");

        const auto exchange = github.requestsTo(tokenPath).at(0);
        EXPECT_EQ(exchange.method, "POST");
        EXPECT_EQ(exchange.header("accept"), "application/json");
        EXPECT_EQ(exchange.header("content-type"), "application/json");
        EXPECT_EQ(exchange.header("user-agent").rfind("Vantry/", 0), 0u);
        EXPECT_EQ(nlohmann::json::parse(exchange.body),
                  (nlohmann::json{{"client_id", fakeClientId},
                                  {"client_secret", fakeClientSecret},
                                  {"code", "code-tok"},
                                  {"redirect_uri", "fendro://github-callback"}}));
        // Signs out so that the following cases start without a token or a connected account.
        manager().disconnect();
    }

    SCOPED_TRACE("GitHub unreachable");
    GitHubSettings down = settings();
    // The exchange goes to the web address and not the API address, so this is the one to make
    // unreachable.
    down.webUrl = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
    GitHubAuthManager unreachable(down);
    // Called directly, which skips the callback and its state check; no sign-in needs to be
    // pending.
    unreachable.exchangeCodeForToken("code-net");
    ASSERT_TRUE(waitFor([&] { return unreachable.authState().kind() == Kind::error; }));
    EXPECT_EQ(unreachable.authState().message().rfind("Network error: ", 0), 0u)
        << unreachable.authState().message();

    const std::string logged = log();
    // The codes sent in this test all start with "code-", so one search covers them, including
    // those of the failed exchanges.
    for (const char* secret : {"gho_fresh", "code-", fakeClientSecret}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " reached the log";
    }
}
