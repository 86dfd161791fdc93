/*
 * Takes a user from the browser sign-in to a confirmed GitHub account with a repository list, and
 * back out again. startOAuthFlow remembers a state value and opens the browser; handleCallback
 * compares that value and passes the code on, and the token that comes back goes through
 * validateToken to onUserAnswer, which starts the repository request. A token stored by an earlier
 * run joins this path at validateToken. Requests pass through send, which ties each one to the
 * current value of signIn_, so beginNewSignIn has to run before the first request of a new
 * sign-in.
 */
#include "git/github_auth_manager.h"

#include <glib.h>

#include "git/git_credential_helper.h"
#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "platform/open_in_browser.h"
#include "platform/url_parts.h"
#include "platform/uuid.h"
#include "storage/keychain_store.h"

namespace vantry {

namespace {

constexpr std::chrono::seconds requestTimeout{60};
// Appended to the address as it stands, so its values must already be fit for a URL.
constexpr const char* reposQuery =
    "sort=updated&per_page=10&affiliation=owner,collaborator,organization_member";

// One item of a URL query: an item written without '=' carries no value.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

// An escaped zero byte counts as broken too: GLib returns null for "a%00b", and the text comes
// back undecoded.
std::string percentDecoded(const std::string& text) {
    gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
    if (!decoded) return text;  // a broken escape: the text as it came
    std::string result(decoded);
    g_free(decoded);
    return result;
}

// The query of a URL (between '?' and '#') cut into its items; none when there is no '?'.
std::optional<std::vector<QueryItem>> queryItems(const std::string& url) {
    const size_t fragment = url.find('#');
    const size_t mark = url.find('?');
    // A '?' behind the '#' belongs to the fragment: "x#a?b=1" has no query.
    if (mark == std::string::npos || (fragment != std::string::npos && fragment < mark)) {
        return std::nullopt;
    }
    // In "x?a=1#f" the mark is at 1 and the fragment at 5, so 5 - 1 - 1 = 3 characters are taken:
    // "a=1".
    const std::string query = url.substr(
        mark + 1, fragment == std::string::npos ? std::string::npos : fragment - mark - 1);
    std::vector<QueryItem> items;
    size_t start = 0;
    // With "<=" an empty query still gets one pass, which adds nothing, so "x?" gives an empty
    // list and not nullopt. After the last item, start becomes size + 1 and ends the loop.
    // "a=1&&b" gives two items: a with value "1", and b without a value.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            // Only the first '=' divides, so "state=a=b" has the value "a=b". Decoding comes after
            // the cutting; done earlier, an escaped "%26" or "%3D" inside a value would be taken
            // for a separator.
            const size_t equals = item.find('=');
            if (equals == std::string::npos) {
                items.push_back({percentDecoded(item), std::nullopt});
            } else {
                items.push_back({percentDecoded(item.substr(0, equals)),
                                 percentDecoded(item.substr(equals + 1))});
            }
        }
        start = end + 1;
    }
    return items;
}

// The value of the first item of that name; none when there is no such item or it carries
// no value.
std::optional<std::string> firstValue(const std::vector<QueryItem>& items, const char* name) {
    for (const auto& item : items) {
        // The first match decides even when it carries no value: "code&code=x" gives none.
        if (item.name == name) return item.value;
    }
    return std::nullopt;
}

// Leaves ':' and '/' as they are, so the redirect address keeps its readable form, while '&'
// becomes "%26" and cannot start another query item. GLib hands over the string, which is why it
// is copied and freed here.
std::string queryEscaped(const std::string& value) {
    gchar* escaped = g_uri_escape_string(value.c_str(), ":/", FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

HttpRequest apiRequest(const std::string& url, const std::string& token) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
    request.timeout = requestTimeout;
    return request;
}

std::optional<nlohmann::json> parsedJson(const std::string& body) {
    // The last argument turns exceptions off: malformed text gives a discarded value instead. The
    // body "null" is valid JSON and does come back as a value, so callers still have to check the
    // type.
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

}  // namespace

GitHubAuthManager& GitHubAuthManager::shared() {
    static GitHubAuthManager instance(GitHubSettings::configured());
    return instance;
}

GitHubAuthManager::GitHubAuthManager(GitHubSettings settings)
    : settings_(std::move(settings)),
      http_(std::make_unique<HttpClient>(HttpClient::defaultUserAgent())) {
    // Runs only after http_ is built, because a stored token makes it send a request at once.
    checkExistingAuth();
}

// Defined here because the header only declares HttpClient, and unique_ptr needs the full type to
// delete it.
GitHubAuthManager::~GitHubAuthManager() = default;

bool GitHubAuthManager::isGitHubCallback(const std::string& url) {
    // Read from the text as written: a URL parser would lower-case the scheme, and the
    // comparison is meant to be exact.
    const UrlParts parts = UrlParts::split(url);
    return parts.hasAuthority && parts.scheme == callbackScheme && parts.host == "github-callback";
}

std::string GitHubAuthManager::credentialHelperPath() {
    return GitCredentialHelper::path().string();
}

// Touches authState_ alone. Observers are told before it returns, so a caller that also changes
// isAuthenticated_ or currentUser_ has to write those first.
void GitHubAuthManager::setAuthState(GitHubAuthState state) {
    authState_ = std::move(state);
    notifyChanged();
}

void GitHubAuthManager::send(HttpRequest request, AnswerHandler handler) {
    // The lambda keeps the number that was current at sending. A request sent under 3 and answered
    // after disconnect has raised signIn_ to 4 no longer matches, and its handler is not called.
    http_->send(std::move(request), [this, handler, signIn = signIn_](HttpResponse response) {
        if (signIn != signIn_) {
            debugLog("[GitHubAuth] Dropped an answer of an earlier sign-in");
            return;
        }
        (this->*handler)(response);
    });
}

void GitHubAuthManager::beginNewSignIn() {
    ++signIn_;
    // The list request of the sign-in before will never be taken: nothing is loading now.
    isLoadingRepos_ = false;
}

// ---- Sign-in ---------------------------------------------------------------------------

std::optional<std::string> GitHubAuthManager::authorizeUrl(const std::string& state) const {
    if (settings_.clientId.empty()) {
        debugLog("[GitHubAuth] No GitHub OAuth client id is configured");
        return std::nullopt;
    }
    if (!HttpClient::isWebAddress(settings_.webUrl)) return std::nullopt;
    // webUrl must come without a trailing slash, as the path brings its own. Each value is escaped
    // separately, which keeps the '&' and '=' between the items intact.
    return settings_.webUrl +
           "/login/oauth/authorize?client_id=" + queryEscaped(settings_.clientId) +
           "&redirect_uri=" + queryEscaped(redirectUri) + "&scope=" + queryEscaped(oauthScope) +
           "&state=" + queryEscaped(state);
}

void GitHubAuthManager::startOAuthFlow() {
    debugLog("[GitHubAuth] Starting OAuth flow");
    setAuthState(GitHubAuthState::connecting());

    // Anyone on this machine can open a fendro:// URL, so the state must be unguessable.
    const auto state = newSecureUuidString();
    // Stored before the browser opens, so that the callback finds it. A second start replaces the
    // value, and a callback from the first browser page is then refused as a mismatch.
    if (state) pendingState_ = *state;
    const auto url = state ? authorizeUrl(*state) : std::nullopt;
    if (!url) {
        setAuthState(GitHubAuthState::error("Failed to build authorization URL"));
        return;
    }
    openInBrowser(*url);
    debugLog("[GitHubAuth] Opened browser for authorization");
}

void GitHubAuthManager::handleCallback(const std::string& url) {
    // The query carries the one-time code and state: never logged.
    debugLog("[GitHubAuth] Handling callback: " + UrlParts::split(url).redacted());

    const auto items = queryItems(url);
    if (!items) {
        setAuthState(GitHubAuthState::error("Invalid callback URL"));
        return;
    }
    const auto receivedState = firstValue(*items, "state");
    // The test of pendingState_ itself is essential: two empty optionals compare equal, so without
    // it a callback lacking a state would match whenever no sign-in is pending.
    const auto stateMatches = [&] { return pendingState_ && receivedState == pendingState_; };
    // pendingState_ is kept, so a forged callback does not use it up and the genuine one can still
    // complete the sign-in.
    const auto rejectState = [&] {
        setAuthState(GitHubAuthState::error("State mismatch - possible security issue"));
        debugLog("[GitHubAuth] State mismatch");
    };

    // Looked at before the code, so a callback carrying both counts as a failure.
    if (const auto error = firstValue(*items, "error")) {
        // An error answer is only believed from the sign-in we started: any local program
        // can open a fendro:// URL.
        if (!stateMatches()) return rejectState();
        const std::string message = firstValue(*items, "error_description").value_or(*error);
        setAuthState(GitHubAuthState::error(message));
        debugLog("[GitHubAuth] OAuth error: " + message);
        return;
    }

    const auto code = firstValue(*items, "code");
    // "?code=abc" ends here, with a message about what is missing, and not as a state mismatch.
    if (!code || !receivedState) {
        setAuthState(GitHubAuthState::error("Missing code or state in callback"));
        return;
    }
    if (!stateMatches()) return rejectState();

    // Each state value is good for one exchange. If the same URL is delivered again, pendingState_
    // is empty and the callback is refused before the code is sent a second time.
    pendingState_.reset();
    exchangeCodeForToken(*code);
}

void GitHubAuthManager::exchangeCodeForToken(const std::string& code) {
    debugLog("[GitHubAuth] Exchanging code for token");
    HttpRequest request;
    request.method = "POST";
    request.url = settings_.webUrl + "/login/oauth/access_token";
    // GitHub answers this request form-encoded unless JSON is asked for, and onTokenAnswer reads
    // JSON only.
    request.headers = {{"Accept", "application/json"}};
    request.contentType = "application/json";
    request.body = nlohmann::json{
        {"client_id", settings_.clientId},
        {"client_secret", settings_.clientSecret},
        {"code", code},
        {"redirect_uri",
         redirectUri}}.dump();
    request.timeout = requestTimeout;
    // Sent under the current sign-in: a disconnect before the answer arrives means that the new
    // token is dropped and not stored.
    send(std::move(request), &GitHubAuthManager::onTokenAnswer);
}

void GitHubAuthManager::onTokenAnswer(const HttpResponse& response) {
    if (!response.ok()) {
        setAuthState(GitHubAuthState::error("Network error: " + response.errorMessage));
        return;
    }
    if (response.body.empty()) {
        setAuthState(GitHubAuthState::error("No response from GitHub"));
        return;
    }
    const auto json = parsedJson(response.body);
    if (!json) {
        setAuthState(GitHubAuthState::error("Failed to parse response"));
        return;
    }
    // JSON that is not an object is as unexpected as an object without either member.
    const auto member = [&](const char* key) -> const nlohmann::json* {
        if (!json->is_object()) return nullptr;
        const auto found = json->find(key);
        // A member of another type counts as absent, so {"access_token": 5} ends as an unexpected
        // format. The pointer leads into json and is good only while this method runs.
        return found != json->end() && found->is_string() ? &*found : nullptr;
    };
    if (const auto* token = member("access_token")) {
        debugLog("[GitHubAuth] Got access token");
        const std::string value = token->get<std::string>();
        // Has to precede validateToken, whose request must carry the new number. Answers still due
        // for the previous token are cut off at the same moment.
        beginNewSignIn();
        // Without the keyring the token serves this run only, and git, which reads it from
        // there, gets none: the user has to know why pushing and pulling will fail.
        KeychainStore::saveGitHubToken(
            value, [this, alive = std::weak_ptr<bool>(alive_)](const std::string& reason) {
                if (!alive.lock()) return;
                debugLog("[GitHubAuth] The token could not be saved to the keyring: " + reason);
                tokenNotSaved_.emit(reason);
            });
        // onUserAnswer does this again, since a token found at startup gets there without passing
        // through here.
        configureCredentialHelper();
        // Gets the value directly, so the check does not depend on whether the keyring accepted
        // the token.
        validateToken(value);
        return;
    }
    // GitHub reports a refused code inside the JSON body, for example as "bad_verification_code";
    // the longer description is preferred for display.
    if (const auto* error = member("error")) {
        const auto* description = member("error_description");
        setAuthState(
            GitHubAuthState::error((description ? description : error)->get<std::string>()));
        return;
    }
    setAuthState(GitHubAuthState::error("Unexpected response format"));
}

// ---- Account -----------------------------------------------------------------------------

void GitHubAuthManager::checkExistingAuth() {
    const auto token = KeychainStore::cachedGitHubToken();
    if (!token) {
        debugLog("[GitHubAuth] No existing token found");
        setAuthState(GitHubAuthState::notConnected());
        return;
    }
    debugLog("[GitHubAuth] Found existing token, validating...");
    // authState_ keeps its initial notConnected until the answer comes; connecting is reserved for
    // the browser sign-in.
    validateToken(*token);
}

void GitHubAuthManager::validateToken(const std::string& token) {
    send(apiRequest(settings_.apiUrl + "/user", token), &GitHubAuthManager::onUserAnswer);
}

void GitHubAuthManager::onUserAnswer(const HttpResponse& response) {
    // Tested before the body is read, because an error body would otherwise pass for a mere
    // missing user record and the rejected token would be kept.
    if (response.status == 401) {
        debugLog("[GitHubAuth] Token invalid, clearing");
        KeychainStore::clearGitHubToken();
        setAuthState(GitHubAuthState::notConnected());
        return;
    }
    // No answer, no body or no user record: the token stays for the next start to try.
    const auto json = response.body.empty() ? std::nullopt : parsedJson(response.body);
    const auto user = json ? GitHubUser::fromJson(*json) : std::nullopt;
    if (!user) {
        setAuthState(GitHubAuthState::notConnected());
        return;
    }
    debugLog("[GitHubAuth] Token valid, user: " + user->login);
    // Both fields are written before setAuthState notifies, so observers of the connected state
    // find the user in place.
    currentUser_ = *user;
    isAuthenticated_ = true;
    setAuthState(GitHubAuthState::connected(*user));
    configureCredentialHelper();
    fetchRepositories();
}

void GitHubAuthManager::fetchRepositories() {
    const auto token = KeychainStore::cachedGitHubToken();
    if (!token) {
        debugLog("[GitHubAuth] Cannot fetch repos: no token");
        return;
    }
    if (isLoadingRepos_) {
        debugLog("[GitHubAuth] Already loading repos");
        return;
    }
    // Set before the notification, so an observer that calls fetchRepositories in response stops
    // at the check above and sends no second request. The previous list stays in repositories_
    // while the new one loads.
    isLoadingRepos_ = true;
    reposError_.reset();
    notifyChanged();

    debugLog("[GitHubAuth] Fetching repositories...");
    send(apiRequest(settings_.apiUrl + "/user/repos?" + reposQuery, *token),
         &GitHubAuthManager::onReposAnswer);
}

void GitHubAuthManager::onReposAnswer(const HttpResponse& response) {
    // Cleared ahead of the branches, so a failure also allows another attempt. The failing
    // branches leave repositories_ as it was and only set reposError_.
    isLoadingRepos_ = false;
    if (!response.ok()) {
        reposError_ = "Network error: " + response.errorMessage;
        debugLog("[GitHubAuth] Fetch repos error: " + response.errorMessage);
    } else if (response.status == 401) {
        reposError_ = "Authentication expired. Please sign in again.";
        debugLog("[GitHubAuth] Token invalid when fetching repos");
    } else if (response.body.empty()) {
        reposError_ = "No data received";
    } else {
        // Stands when parsing fails; otherwise listFromJson replaces it with the exact fault. That
        // detail goes to the log, while reposError_ gets a general sentence.
        std::string error = "the answer is not JSON";
        const auto json = parsedJson(response.body);
        auto repos = json ? GitHubRepo::listFromJson(*json, &error) : std::nullopt;
        if (repos) {
            repositories_ = std::move(*repos);
            debugLog("[GitHubAuth] Fetched " + std::to_string(repositories_.size()) +
                     " repositories");
        } else {
            reposError_ = "Failed to load repositories";
            debugLog("[GitHubAuth] Failed to decode repos: " + error);
        }
    }
    notifyChanged();
}

void GitHubAuthManager::disconnect() {
    debugLog("[GitHubAuth] Disconnecting from GitHub");
    beginNewSignIn();
    KeychainStore::clearGitHubToken();
    removeCredentialHelper();
    isAuthenticated_ = false;
    currentUser_.reset();
    // Assigned directly and not through setAuthState, which would notify while the repositories
    // are still there. One notification follows when everything is cleared.
    authState_ = GitHubAuthState::notConnected();
    repositories_.clear();
    reposError_.reset();
    notifyChanged();
}

// ---- Credential helper ---------------------------------------------------------------------

void GitHubAuthManager::configureCredentialHelper() {
    std::string error;
    if (!GitCredentialHelper::install(&error)) {
        debugLog("[GitHubAuth] Failed to configure credential helper: " + error);
        return;
    }
    debugLog("[GitHubAuth] Credential helper configured at: " + credentialHelperPath());
}

void GitHubAuthManager::removeCredentialHelper() {
    GitCredentialHelper::remove();
    debugLog("[GitHubAuth] Credential helper removed");
}

}  // namespace vantry
