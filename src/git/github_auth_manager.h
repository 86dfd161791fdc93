#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/github_auth_state.h"
#include "git/github_repo.h"
#include "git/github_settings.h"
#include "git/github_user.h"
#include "platform/observable.h"

namespace vantry {

class HttpClient;
struct HttpRequest;
struct HttpResponse;

// The user's GitHub account for the whole application: the browser sign-in (OAuth web
// flow), the check of the stored token, the user's repositories, sign-out, and the git
// credential helper. The token itself lives in the keychain store, read each time it is
// needed; this object keeps no copy.
//
// Main thread only. Requests run asynchronously on libsoup; answers are handled on the
// main queue, where every published field is written (signalChanged follows each change).
// An answer is taken only by the sign-in that asked: one that arrives after a sign-out or
// after a new token was obtained is dropped, as are those still in flight when the object
// goes.
class GitHubAuthManager : public Observable {
  public:
    static constexpr const char* callbackScheme = "fendro";
    static constexpr const char* oauthScope = "repo";
    static constexpr const char* redirectUri = "fendro://github-callback";

    // The one instance of the process, with the configured settings; creating it runs
    // checkExistingAuth.
    static GitHubAuthManager& shared();

    // An instance of its own (the process uses shared()); creating it runs
    // checkExistingAuth.
    explicit GitHubAuthManager(GitHubSettings settings);
    ~GitHubAuthManager() override;
    GitHubAuthManager(const GitHubAuthManager&) = delete;
    GitHubAuthManager& operator=(const GitHubAuthManager&) = delete;

    // True when the URL's scheme is exactly "fendro" and its host exactly "github-callback".
    static bool isGitHubCallback(const std::string& url);

    // Where the git credential helper lives, whether or not it exists.
    static std::string credentialHelperPath();

    // ---- Published fields
    const GitHubAuthState& authState() const { return authState_; }
    bool isAuthenticated() const { return isAuthenticated_; }
    const std::optional<GitHubUser>& currentUser() const { return currentUser_; }
    const std::vector<GitHubRepo>& repositories() const { return repositories_; }
    bool isLoadingRepos() const { return isLoadingRepos_; }
    const std::optional<std::string>& reposError() const { return reposError_; }

    // The state value of the browser sign-in in progress (not published).
    const std::optional<std::string>& pendingState() const { return pendingState_; }

    // Emitted on the main thread when the keyring refused a new token, with its reason. The
    // sign-in goes on for this run, but git's credential helper reads the keyring, so pushes
    // and pulls cannot authenticate; the application tells the user once.
    sigc::signal<void(const std::string& reason)>& signalTokenNotSaved() { return tokenNotSaved_; }

    // ---- Operations
    // Opens GitHub's authorize page in the default browser with a new state value.
    void startOAuthFlow();
    // Finishes the sign-in from the callback URL's query (code and state, or an error).
    void handleCallback(const std::string& url);
    // Signs out: deletes the token and the credential helper, clears the account fields.
    void disconnect();
    // Loads the user's ten most recently updated repositories.
    void fetchRepositories();
    // Validates the stored token, if there is one. Runs once, on creation.
    void checkExistingAuth();
    // Trades the callback's code for a token.
    void exchangeCodeForToken(const std::string& code);
    // Asks GitHub whose token this is; a 401 deletes the stored token.
    void validateToken(const std::string& token);

    // Writes the git credential helper (failures are only logged).
    void configureCredentialHelper();
    // Deletes the git credential helper (failures are ignored).
    void removeCredentialHelper();

  private:
    using AnswerHandler = void (GitHubAuthManager::*)(const HttpResponse&);

    void setAuthState(GitHubAuthState state);
    // Sends the request for the current sign-in; its answer reaches handler only while that
    // sign-in lasts.
    void send(HttpRequest request, AnswerHandler handler);
    // A sign-out or a new token: the answers still in flight belong to the sign-in before.
    void beginNewSignIn();
    void onTokenAnswer(const HttpResponse& response);
    void onUserAnswer(const HttpResponse& response);
    void onReposAnswer(const HttpResponse& response);
    std::optional<std::string> authorizeUrl(const std::string& state) const;

    GitHubSettings settings_;
    GitHubAuthState authState_ = GitHubAuthState::notConnected();
    bool isAuthenticated_ = false;
    std::optional<GitHubUser> currentUser_;
    std::vector<GitHubRepo> repositories_;
    bool isLoadingRepos_ = false;
    std::optional<std::string> reposError_;
    std::optional<std::string> pendingState_;
    std::uint64_t signIn_ = 0;
    sigc::signal<void(const std::string&)> tokenNotSaved_;
    // Answers of the keyring (a refused save) check it before reaching this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so it goes first: its answers in flight never reach a half-destroyed object.
    std::unique_ptr<HttpClient> http_;
};

}  // namespace vantry
