// The GitHub account against a fake GitHub on a loopback port: the stored token's check,
// the repository list and sign-out, with the real Secret Service behind the keychain store.
#include "git/github_auth_manager.h"

#include <gtest/gtest.h>

#include "fake_github.h"
#include "stand_in_browser.h"

using namespace vantry;
using namespace vantry::test;
using Kind = GitHubAuthState::Kind;

// The missing token is settled while the account is being built: the log line is expected right
// after manager() returns, before the main loop has run.
TEST_F(FakeGitHubTest, NoStoredTokenSendsNothing) {
    auto& account = manager();
    EXPECT_EQ(account.authState().kind(), Kind::notConnected);
    EXPECT_TRUE(logHas("[GitHubAuth] No existing token found"));

    // A fetch without a token gives up before it sets the loading flag, so nothing is left waiting
    // for an answer that cannot come.
    account.fetchRepositories();
    EXPECT_TRUE(logHas("[GitHubAuth] Cannot fetch repos: no token"));
    EXPECT_FALSE(account.isLoadingRepos());
    // The absence of a request gives nothing to wait for. The loop runs for a fixed 50 ms instead,
    // so that a request queued by mistake could still reach the server before the list is checked.
    runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(github.requests().empty());
}

TEST_F(FakeGitHubTest, AcceptedTokenConnectsWritesTheHelperAndLoadsRepositories) {
    struct Case {
        const char* user;
        // Empty for a user record without a name. The account's name is compared as an optional,
        // so the second case fails if the name comes out as an empty string instead of being
        // absent.
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {R"({"id": 5, "login": "ada", "name": "Ada L", "avatar_url": "https://a.example/5"})",
         "Ada L"},
        {R"({"id": 5, "login": "ada"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // gtest runs SetUp once before the test body; calling it again here gives the second case
        // a fresh start too.
        SetUp();
        github.clearRequests();
        // The token and both answers must be in place before the account is built, because the
        // constructor looks up the token and starts the check by itself.
        storeToken("gho_stored");
        github.serve("/user", jsonAnswer(200, c.user));
        github.serve("/user/repos", jsonAnswer(200, "[" + repoJson(1, "shop") + "]"));

        // A local account instead of the shared manager(), so that the constructor's token check
        // runs once per case.
        GitHubAuthManager account(settings());
        EXPECT_TRUE(logHas("[GitHubAuth] Found existing token, validating..."));
        // The constructor merely starts the request. Its answer is handled by the main loop, which
        // has not run since, so a stored token alone does not count as connected.
        EXPECT_EQ(account.authState().kind(), Kind::notConnected) << "nothing before the answer";
        ASSERT_TRUE(
            runMainLoopUntil([&] { return account.authState().kind() == Kind::connected; }));

        EXPECT_TRUE(account.isAuthenticated());
        // These two ASSERTs guard the dereferences that follow: the user is missing until a check
        // has succeeded.
        ASSERT_TRUE(account.currentUser());
        EXPECT_EQ(account.currentUser()->login, "ada");
        EXPECT_EQ(account.currentUser()->name, c.name);
        ASSERT_NE(account.authState().user(), nullptr);
        EXPECT_EQ(account.authState().user()->id, 5);
        EXPECT_TRUE(logHas("[GitHubAuth] Token valid, user: ada"));
        // The credential helper has to be on disk by the time the state says connected.
        EXPECT_TRUE(std::filesystem::exists(GitCredentialHelper::path()));

        // The test does not ask for the repositories; a successful check starts the fetch. That is
        // a second request, so it needs a wait of its own after the state has changed.
        ASSERT_TRUE(runMainLoopUntil([&] { return account.repositories().size() == 1; }));
        EXPECT_FALSE(account.isLoadingRepos());
        EXPECT_FALSE(account.reposError());
        EXPECT_TRUE(logHas("[GitHubAuth] Fetched 1 repositories"));
    }
}

// Of the answers tried here, the 401 alone is taken as GitHub's verdict on the token. The others
// leave the user signed out for now but keep the token, so that a passing fault does not cost a
// sign-in.
TEST_F(FakeGitHubTest, RejectedTokenIsDeletedButAnUnreachableGitHubKeepsIt) {
    {
        SCOPED_TRACE("401");
        storeToken("gho_revoked");
        github.serve("/user", jsonAnswer(401, R"({"message": "Bad credentials"})"));
        GitHubAuthManager account(settings());
        // The state is notConnected both before and after the refusal, so it cannot show that the
        // answer was handled; the log line can.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return logHas("[GitHubAuth] Token invalid, clearing"); }));
        EXPECT_EQ(account.authState().kind(), Kind::notConnected);
        EXPECT_FALSE(account.isAuthenticated());
        EXPECT_FALSE(KeychainStore::readGitHubToken()) << "the keyring item is gone";
        EXPECT_FALSE(KeychainStore::cachedGitHubToken());
        // With the token gone, a fetch ends the same way as for an account that never had one.
        account.fetchRepositories();
        EXPECT_TRUE(logHas("[GitHubAuth] Cannot fetch repos: no token"));
    }
    struct Case {
        const char* what;
        // When false, the account is pointed at another port and the answer in the table plays no
        // part.
        bool serverUp;
        LoopbackServer::Answer answer;
    };
    const Case cases[] = {
        {"network down", false, {}},
        {"no body", true, jsonAnswer(200, "")},
        {"a user without login", true, jsonAnswer(200, R"({"id": 5})")},
        {"server error", true, jsonAnswer(500, "oops")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeToken("gho_kept");
        github.clearRequests();
        github.serve("/user", c.answer);
        // A copy, so that the changed address stays within this case. The fake GitHub does not
        // listen on that port, and the request fails at the network level instead of getting an
        // answer.
        GitHubSettings where = settings();
        if (!c.serverUp) where.apiUrl = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
        GitHubAuthManager account(where);
        // The state is notConnected throughout, so the test counts change signals to learn that
        // the failure was handled. Connecting after the constructor misses nothing, since the
        // answer needs the main loop to run.
        int changes = 0;
        account.signalChanged().connect([&] { ++changes; });
        ASSERT_TRUE(runMainLoopUntil([&] { return changes > 0; })) << "the answer was handled";
        EXPECT_EQ(account.authState().kind(), Kind::notConnected);
        EXPECT_FALSE(account.isAuthenticated());
        EXPECT_EQ(KeychainStore::readGitHubToken(), "gho_kept");
        // The repository fetch follows a successful check, so a failed one must not lead to a list
        // request.
        EXPECT_TRUE(github.requestsTo("/user/repos").empty());
    }
}

TEST_F(FakeGitHubTest, RepositoryRequestCarriesTheQueryAndHeaders) {
    storeToken("gho_query");
    github.serve("/user", jsonAnswer(200, userJson()));
    github.serve("/user/repos", jsonAnswer(200, "[]"));
    auto& account = manager();
    // This shows that the server has received the list request, not that the account has handled
    // the answer, hence the second wait before the list is looked at.
    ASSERT_TRUE(waitFor([&] { return !github.requestsTo("/user/repos").empty(); }));

    const auto user = github.requestsTo("/user").front();
    const auto repos = github.requestsTo("/user/repos").front();
    // Both requests must carry the same headers, so the token check and the list fetch are held to
    // one set of expectations.
    for (const auto& request : {user, repos}) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("authorization"), "Bearer gho_query");
        EXPECT_EQ(request.header("accept"), "application/json");
        // rfind with position 0 tests for a prefix: the text must start with "Vantry/", and
        // whatever follows the slash is left open.
        EXPECT_EQ(request.header("user-agent").rfind("Vantry/", 0), 0u) << "GitHub needs one";
    }
    EXPECT_EQ(user.query, "");
    // Compared as literal text, so the order of the parameters and the unescaped commas count as
    // well. It asks for the most recently updated repositories, ten to a page.
    EXPECT_EQ(repos.query,
              "sort=updated&per_page=10&affiliation=owner,collaborator,organization_member");
    ASSERT_TRUE(waitFor([&] { return !account.isLoadingRepos(); }));
    // An empty list is a success: loading ends without an error, unlike the empty body tried in
    // the next test.
    EXPECT_TRUE(account.repositories().empty());
    EXPECT_FALSE(account.reposError());
}

TEST_F(FakeGitHubTest, RepositoryFailuresKeepThePreviousList) {
    storeToken("gho_list");
    github.serve("/user", jsonAnswer(200, userJson()));
    github.serve("/user/repos",
                 jsonAnswer(200, "[" + repoJson(1, "first") + "," + repoJson(2, "second") + "]"));
    auto& account = manager();
    ASSERT_TRUE(waitFor([&] { return account.repositories().size() == 2; }));
    EXPECT_EQ(account.repositories()[0].name, "first") << "GitHub's order";
    EXPECT_EQ(account.repositories()[1].name, "second");
    EXPECT_FALSE(account.repositories()[0].description);

    // The search text includes the quotation marks, so the member becomes a JSON null and not the
    // string "null". If the fixture's URL ever changes, find returns npos and replace throws,
    // which fails the test instead of leaving the record intact.
    std::string badRecord = repoJson(3, "third");
    badRecord.replace(badRecord.find("\"https://github.com/ada/third.git\""),
                      std::string("\"https://github.com/ada/third.git\"").size(), "null");
    struct Case {
        const char* what;
        LoopbackServer::Answer answer;
        const char* error;
        // Null where the case expects no particular log line.
        const char* logLine;
    };
    // In the first case a good record comes before the bad one. Keeping just the good one would
    // leave a list of one, while the check below expects the two earlier repositories.
    const Case cases[] = {
        {"null clone_url", jsonAnswer(200, "[" + repoJson(4, "fine") + "," + badRecord + "]"),
         "Failed to load repositories", "[GitHubAuth] Failed to decode repos: "},
        {"not a list", jsonAnswer(200, R"({"message": "hi"})"), "Failed to load repositories",
         "[GitHubAuth] Failed to decode repos: "},
        {"not JSON", jsonAnswer(200, "<html>"), "Failed to load repositories",
         "[GitHubAuth] Failed to decode repos: "},
        {"401", jsonAnswer(401, R"({"message": "Bad credentials"})"),
         "Authentication expired. Please sign in again.",
         "[GitHubAuth] Token invalid when fetching repos"},
        {"no body", jsonAnswer(200, ""), "No data received", nullptr},
    };
    // The cases share one account, so from the second case on a fetch starts with the error of the
    // case before. That is what makes the check for a cleared error meaningful.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        github.serve("/user/repos", c.answer);
        account.fetchRepositories();
        EXPECT_TRUE(account.isLoadingRepos());
        EXPECT_FALSE(account.reposError()) << "cleared while loading";
        ASSERT_TRUE(waitFor([&] { return !account.isLoadingRepos(); }));
        EXPECT_EQ(account.reposError(), c.error);
        if (c.logLine) {
            EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
        }
        ASSERT_EQ(account.repositories().size(), 2u);
        EXPECT_EQ(account.repositories()[1].name, "second");
        // A 401 means something else here than in the token check: the list fetch reports it, but
        // the account stays connected and the token stays stored.
        EXPECT_TRUE(account.isAuthenticated()) << "a 401 here only reports";
        EXPECT_EQ(account.authState().kind(), Kind::connected);
        EXPECT_TRUE(KeychainStore::readGitHubToken());
    }

    SCOPED_TRACE("network down");
    github.serve("/user/repos", jsonAnswer(200, "[]"));
    // This needs a new account, because the address is handed over when the account is built.
    GitHubSettings down = settings();
    down.apiUrl = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
    storeToken("gho_list");
    github.serve("/user", jsonAnswer(200, userJson()));
    GitHubAuthManager unreachable(down);
    // The token check cannot succeed on this port, so no fetch would follow by itself. Calling it
    // directly also shows that a stored token is enough to try, without being connected.
    unreachable.fetchRepositories();
    ASSERT_TRUE(waitFor([&] { return unreachable.reposError().has_value(); }));
    // Just the start is fixed; the rest of the message describes the network failure and may
    // differ between systems.
    EXPECT_EQ(unreachable.reposError()->rfind("Network error: ", 0), 0u)
        << *unreachable.reposError();
    EXPECT_NE(log().find("[GitHubAuth] Fetch repos error: "), std::string::npos);
}

TEST_F(FakeGitHubTest, ASecondFetchWhileOneIsInFlightOnlyLogs) {
    storeToken("gho_slow");
    github.serve("/user", jsonAnswer(200, userJson()));
    // A held request reaches the server but gets no answer until release(), which keeps the
    // account in its loading state for as long as the test needs.
    github.serve("/user/repos", {.hold = true});
    auto& account = manager();
    ASSERT_TRUE(waitFor([&] { return github.heldCount() == 1; }));
    EXPECT_TRUE(account.isLoadingRepos());

    // The first fetch was started by the token check. This second one must return without sending
    // anything, which the request count at the end confirms.
    account.fetchRepositories();
    EXPECT_TRUE(logHas("[GitHubAuth] Already loading repos"));

    github.release();  // a 404 without a body
    ASSERT_TRUE(waitFor([&] { return !account.isLoadingRepos(); }));
    // The missing body decides the message here, not the 404 status.
    EXPECT_EQ(account.reposError(), "No data received");
    EXPECT_EQ(github.requestsTo("/user/repos").size(), 1u);
}

TEST_F(FakeGitHubTest, DisconnectSignsOutWhateverTheState) {
    storeToken("gho_bye");
    github.serve("/user", jsonAnswer(200, userJson()));
    github.serve("/user/repos", jsonAnswer(200, "[" + repoJson(1, "shop") + "]"));
    auto& account = manager();
    ASSERT_TRUE(waitFor([&] { return account.repositories().size() == 1; }));
    ASSERT_TRUE(std::filesystem::exists(GitCredentialHelper::path()));

    // Connected after the sign-in has settled, so that the count covers the sign-out alone. The
    // main loop does not run before the check, so disconnect() has to signal before it returns.
    int changes = 0;
    account.signalChanged().connect([&] { ++changes; });
    account.disconnect();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(account.authState().kind(), Kind::notConnected);
    EXPECT_FALSE(account.isAuthenticated());
    EXPECT_FALSE(account.currentUser());
    EXPECT_TRUE(account.repositories().empty());
    EXPECT_FALSE(account.reposError());
    // The cached token and the stored one are checked separately, since clearing one of them would
    // still leave a usable token in the other.
    EXPECT_FALSE(KeychainStore::cachedGitHubToken());
    EXPECT_FALSE(KeychainStore::readGitHubToken());
    EXPECT_FALSE(std::filesystem::exists(GitCredentialHelper::path()));
    // Sign-out removes the helper file but leaves its folder in place.
    EXPECT_TRUE(std::filesystem::exists(GitCredentialHelper::path().parent_path()));
    EXPECT_TRUE(logHas("[GitHubAuth] Disconnecting from GitHub"));
    EXPECT_TRUE(logHas("[GitHubAuth] Credential helper removed"));

    account.disconnect();  // again: still logged, nothing to remove
    EXPECT_EQ(account.authState().kind(), Kind::notConnected);
}

TEST_F(FakeGitHubTest, AnswersInFlightAreDroppedWithTheAccount) {
    storeToken("gho_gone");
    github.serve("/user", {.hold = true});
    {
        // The inner scope destroys the account while its request is still open at the server. The
        // wait makes sure that the request has arrived before that happens.
        GitHubAuthManager account(settings());
        ASSERT_TRUE(waitFor([&] { return github.heldCount() == 1; }));
    }
    github.serve("/user", jsonAnswer(200, userJson()));
    github.release();
    // There is no account left to ask, so the test runs the loop for a fixed 200 ms and then reads
    // the log for traces of a handled answer.
    runMainLoopFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(logHas("[GitHubAuth] Token valid, user: ada"));
}

namespace {

// The search resumes one character after the last hit, so overlapping hits count: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Signs the account in through the browser's callback; GitHub hands out `token` for `login`.
void signInAnew(LoopbackServer& github, GitHubAuthManager& account, const std::string& token,
                const std::string& login) {
    // Both answers must be served before the callback, which starts the exchange and then the
    // token check. For the token gho_second the body reads {"access_token": "gho_second"}.
    github.serve("/login/oauth/access_token",
                 jsonAnswer(200, R"({"access_token": ")" + token + R"("})"));
    github.serve("/user", jsonAnswer(200, userJson(login)));
    account.startOAuthFlow();
    // A failing ASSERT leaves this helper but not the test that called it, so callers check the
    // outcome again themselves.
    ASSERT_TRUE(account.pendingState());
    account.handleCallback("fendro://github-callback?code=c0de&state=" + *account.pendingState());
    // Waiting for the login and for the end of loading lets callers find the new sign-in's
    // repository list already settled.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return account.currentUser() && account.currentUser()->login == login &&
               !account.isLoadingRepos();
    })) << "signed in as "
        << login;
}

}  // namespace

// A repository list that answers after the sign-in that asked for it has ended (signed out,
// or signed in again since) is dropped: it never refills the list of another sign-in, or
// of none.
TEST_F(FakeGitHubTest, AListOfAnEarlierSignInIsDropped) {
    StandInBrowser browser;
    for (const bool signedInAgain : {false, true}) {
        SCOPED_TRACE(signedInAgain ? "signed in again meanwhile" : "still signed out");
        SetUp();
        storeToken("gho_first");
        github.serve("/user", jsonAnswer(200, userJson("ada")));
        // The list alone is held. The user check is answered at once, so the account gets as far
        // as asking for its repositories.
        github.serve("/user/repos", {.hold = true});
        GitHubAuthManager account(settings());
        ASSERT_TRUE(runMainLoopUntil([&] { return github.heldCount() == 1; }));

        // The request is still open at the server, yet the loading flag must drop at once;
        // otherwise the next sign-in's fetch would be turned away as already loading.
        account.disconnect();
        EXPECT_FALSE(account.isLoadingRepos()) << "nothing of this account is loading";
        if (signedInAgain) {
            // This answer serves the request of the second sign-in, while the first one stays
            // held. The names cart and shop tell the two lists apart.
            github.serve("/user/repos", jsonAnswer(200, "[" + repoJson(2, "cart") + "]"));
            signInAnew(github, account, "gho_second", "bea");
            ASSERT_EQ(account.repositories().size(), 1u);
        }
        // The second sign-in has already logged a fetched list, so finding that line proves
        // nothing. A count that grows after the release shows that the late list was taken.
        const size_t listsTaken = occurrences(log(), "[GitHubAuth] Fetched ");
        github.release(jsonAnswer(200, "[" + repoJson(1, "shop") + "]"));
        // Dropped, or (wrongly) taken.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return logHas("[GitHubAuth] Dropped an answer of an earlier sign-in") ||
                   occurrences(log(), "[GitHubAuth] Fetched ") > listsTaken;
        }));

        EXPECT_FALSE(account.isLoadingRepos());
        EXPECT_FALSE(account.reposError());
        if (signedInAgain) {
            ASSERT_EQ(account.repositories().size(), 1u);
            EXPECT_EQ(account.repositories().front().name, "cart");
            EXPECT_TRUE(account.isAuthenticated());
        } else {
            EXPECT_TRUE(account.repositories().empty());
            EXPECT_FALSE(account.isAuthenticated());
            EXPECT_EQ(account.authState().kind(), Kind::notConnected);
        }
        // Clears the recorded requests so that the next case starts counting from none.
        github.clearRequests();
    }
}

// The check of a token answers late, after the sign-in it belonged to has ended: a user
// record no longer signs anyone in, and a refusal no longer deletes the token of the new
// sign-in.
TEST_F(FakeGitHubTest, ATokenCheckOfAnEarlierSignInIsDropped) {
    StandInBrowser browser;
    struct Case {
        const char* meanwhile;
        LoopbackServer::Answer lateAnswer;
        bool signInAgain;
    };
    // Each late answer is the one that would do harm in its situation: a valid user could sign in
    // an account that was signed out, and a 401 could delete the token of the newer sign-in.
    const Case cases[] = {
        {"signed out", jsonAnswer(200, userJson("ada")), false},
        {"signed in again", jsonAnswer(401, R"({"message": "Bad credentials"})"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        SetUp();
        storeToken("gho_first");
        // signInAnew later replaces this with an immediate answer, so the check for gho_second
        // gets through while the one for gho_first is still held.
        github.serve("/user", {.hold = true});
        github.serve("/user/repos", jsonAnswer(200, "[]"));
        GitHubAuthManager account(settings());
        ASSERT_TRUE(runMainLoopUntil([&] { return github.heldCount() == 1; }));

        if (c.signInAgain) {
            signInAnew(github, account, "gho_second", "bea");
        } else {
            account.disconnect();
        }
        github.release(c.lateAnswer);
        // Dropped, or (wrongly) taken.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return logHas("[GitHubAuth] Dropped an answer of an earlier sign-in") ||
                   logHas("[GitHubAuth] Token valid, user: ada") ||
                   logHas("[GitHubAuth] Token invalid, clearing");
        }));

        EXPECT_EQ(account.isAuthenticated(), c.signInAgain);
        if (c.signInAgain) {
            ASSERT_TRUE(account.currentUser());
            EXPECT_EQ(account.currentUser()->login, "bea");
            EXPECT_EQ(account.authState().kind(), Kind::connected);
            EXPECT_EQ(KeychainStore::cachedGitHubToken(), std::optional<std::string>("gho_second"));
            // The cached token is current at once, but the keyring write may still be pending. It
            // has to finish before the stored value is compared.
            KeychainStore::finishPendingWrites();
            EXPECT_EQ(KeychainStore::readGitHubToken(), std::optional<std::string>("gho_second"));
        } else {
            EXPECT_FALSE(account.currentUser());
            EXPECT_EQ(account.authState().kind(), Kind::notConnected);
        }
        github.clearRequests();
    }
}
