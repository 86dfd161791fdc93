#include "storage/keychain_store.h"

#include <iostream>

#include "platform/secret_store.h"

namespace vantry::KeychainStore {

namespace {

// Process-wide, main thread only: each item is asked of the keyring at most once per run.
struct CachedItem {
    std::optional<std::string> value;
    bool loaded = false;
};

CachedItem apiKey;
CachedItem gitHubToken;

SecretStore& secrets() {
    static SecretStore store;
    return store;
}

std::optional<std::string> cached(CachedItem& item, std::optional<std::string> (*read)()) {
    if (!item.loaded) {
        item.value = read();
        item.loaded = true;
    }
    return item.value;
}

// The cache takes the new value first, so this run keeps it even when the keyring refuses.
// The keyring replaces the item in place: deleting first would lose the old one on failure.
void save(CachedItem& item, const char* account, const char* label, const std::string& value,
          const char* failureLine) {
    item.value = value;
    item.loaded = true;
    std::string error;
    if (!secrets().store(keychainService, account, label, value, &error)) {
        std::cout << failureLine << error << std::endl;
    }
}

}  // namespace

std::optional<std::string> readKeychainItem(const std::string& account) {
    return secrets().lookup(keychainService, account);
}

std::optional<std::string> readAPIKey() { return readKeychainItem(apiKeyAccount); }

std::optional<std::string> readGitHubToken() { return readKeychainItem(gitHubTokenAccount); }

std::optional<std::string> cachedAPIKey() { return cached(apiKey, readAPIKey); }

std::optional<std::string> cachedGitHubToken() { return cached(gitHubToken, readGitHubToken); }

void saveAPIKey(const std::string& key) {
    save(apiKey, apiKeyAccount, "Vantry Anthropic API key", key,
         "Failed to save API key to keychain: ");
}

void saveGitHubToken(const std::string& token) {
    save(gitHubToken, gitHubTokenAccount, "Vantry GitHub access token", token,
         "Failed to save GitHub token to keychain: ");
}

void deleteKeychainItem(const std::string& account) { secrets().remove(keychainService, account); }

void deleteGitHubToken() { deleteKeychainItem(gitHubTokenAccount); }

void clearGitHubToken() {
    gitHubToken.value.reset();
    gitHubToken.loaded = true;
    deleteGitHubToken();
}

void preloadCredentials() {
    (void)cachedAPIKey();
    (void)cachedGitHubToken();
}

void resetCacheForTesting() {
    apiKey = {};
    gitHubToken = {};
}

}  // namespace vantry::KeychainStore
