#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantry {

// The application's two secrets in the Secret Service, each read at most once per run and
// then answered from memory. Items carry the attributes service = keychainService and
// account = one of the two accounts below. Main thread only; the keyring itself is reached
// from a background thread, in call order, so saves return at once.
namespace KeychainStore {

inline constexpr const char* keychainService = "com.vantry.app";
inline constexpr const char* apiKeyAccount = "anthropic-api-key";
inline constexpr const char* gitHubTokenAccount = "github-access-token";

std::optional<std::string> readKeychainItem(const std::string& account);
std::optional<std::string> readAPIKey();
std::optional<std::string> readGitHubToken();

std::optional<std::string> cachedAPIKey();
std::optional<std::string> cachedGitHubToken();

// Store the secret and keep it in memory for this run; the keyring is written in the
// background. When it refuses (it is locked, or there is none) the run keeps using the new
// value all the same, one line goes to standard output, and `refused`, if given, runs later
// on the main thread with the keyring's reason.
using Refused = std::function<void(const std::string& reason)>;
void saveAPIKey(const std::string& key, Refused refused = {});
void saveGitHubToken(const std::string& token, Refused refused = {});

void deleteKeychainItem(const std::string& account);
void deleteGitHubToken();
void clearGitHubToken();

// Starts reading both items in the background; a cached read asked for meanwhile waits for
// that read instead of asking again.
void preloadCredentials();
bool credentialsLoaded();
// Runs callback on the main thread once both items are known: at once when they are, else
// after the background read (started here if need be) has answered.
void whenCredentialsLoaded(std::function<void()> callback);

// Waits until every save and removal asked for so far has reached the keyring.
void finishPendingWrites();

// Forgets the in-memory values, as a new run would. For tests.
void resetCacheForTesting();

}  // namespace KeychainStore

}  // namespace vantry
