#include "storage/keychain_store.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/main_queue.h"
#include "platform/secret_store.h"
#include "platform/serial_queue.h"

namespace vantry::KeychainStore {

namespace {

// The keyring is reached from one background thread, in call order: a read after a save sees
// the save, and no call waits on the main thread unless its caller needs the answer at once.
// Made once and never destroyed, so that work queued near the end of the run still finds it.
struct Keyring {
    SecretStore secrets;
    SerialQueue queue;
};

Keyring& keyring() {
    static Keyring* instance = new Keyring();
    return *instance;
}

// Process-wide, main thread only: each item is asked of the keyring at most once per run.
struct CachedItem {
    std::optional<std::string> value;
    bool loaded = false;
};

CachedItem apiKey;
CachedItem gitHubToken;

// The start-up read of both items, made on the keyring's thread; its answers are taken on
// the main thread (by a waiting reader, or by the completion it posts), once.
struct Preload {
    std::optional<std::string> apiKey;
    std::optional<std::string> gitHubToken;
    bool taken = false;  // main thread
};
std::shared_ptr<Preload> preload;               // the one in flight, if any
std::vector<std::function<void()>> whenLoaded;  // run once both items are known

bool bothLoaded() { return apiKey.loaded && gitHubToken.loaded; }

// Fills the items still unknown with the preload's answers; a value saved meanwhile stays.
void take(Preload& answers) {
    if (answers.taken) return;
    answers.taken = true;
    if (!apiKey.loaded) apiKey = {std::move(answers.apiKey), true};
    if (!gitHubToken.loaded) gitHubToken = {std::move(answers.gitHubToken), true};
    if (preload.get() == &answers) preload.reset();
}

void runWaiters() {
    if (!bothLoaded()) return;
    auto waiting = std::move(whenLoaded);
    whenLoaded.clear();
    for (auto& callback : waiting) callback();
}

std::optional<std::string> lookupNow(const std::string& account) {
    std::optional<std::string> value;
    keyring().queue.sync([&] { value = keyring().secrets.lookup(keychainService, account); });
    return value;
}

std::optional<std::string> cached(CachedItem& item, const char* account) {
    if (!item.loaded && preload) {
        // The start-up read is under way: its answer is waited for rather than asked twice.
        const auto answers = preload;
        keyring().queue.sync([] {});
        take(*answers);
    }
    if (!item.loaded) item = {lookupNow(account), true};
    return item.value;
}

// The cache takes the new value first, so this run keeps it even when the keyring refuses,
// and the keyring is written in the background. The keyring replaces the item in place:
// deleting first would lose the old one on failure.
void save(CachedItem& item, const char* account, const char* label, const std::string& value,
          const char* failureLine, Refused refused = {}) {
    item.value = value;
    item.loaded = true;
    keyring().queue.async([account, label, value, failureLine, refused = std::move(refused)] {
        std::string error;
        if (keyring().secrets.store(keychainService, account, label, value, &error)) return;
        std::cout << failureLine << error << std::endl;
        if (refused) MainQueue::post([refused, error] { refused(error); });
    });
}

}  // namespace

std::optional<std::string> readKeychainItem(const std::string& account) {
    return lookupNow(account);
}

std::optional<std::string> readAPIKey() { return readKeychainItem(apiKeyAccount); }

std::optional<std::string> readGitHubToken() { return readKeychainItem(gitHubTokenAccount); }

std::optional<std::string> cachedAPIKey() { return cached(apiKey, apiKeyAccount); }

std::optional<std::string> cachedGitHubToken() { return cached(gitHubToken, gitHubTokenAccount); }

void saveAPIKey(const std::string& key, Refused refused) {
    save(apiKey, apiKeyAccount, "Vantry Anthropic API key", key,
         "Failed to save API key to keychain: ", std::move(refused));
}

void saveGitHubToken(const std::string& token, Refused refused) {
    save(gitHubToken, gitHubTokenAccount, "Vantry GitHub access token", token,
         "Failed to save GitHub token to keychain: ", std::move(refused));
}

void deleteKeychainItem(const std::string& account) {
    keyring().queue.sync([&] { keyring().secrets.remove(keychainService, account); });
}

void deleteGitHubToken() { deleteKeychainItem(gitHubTokenAccount); }

void clearGitHubToken() {
    gitHubToken.value.reset();
    gitHubToken.loaded = true;
    keyring().queue.async([] { keyring().secrets.remove(keychainService, gitHubTokenAccount); });
}

void preloadCredentials() {
    if (bothLoaded() || preload) return;
    preload = std::make_shared<Preload>();
    keyring().queue.async([answers = preload] {
        answers->apiKey = keyring().secrets.lookup(keychainService, apiKeyAccount);
        answers->gitHubToken = keyring().secrets.lookup(keychainService, gitHubTokenAccount);
        MainQueue::post([answers] {
            take(*answers);
            runWaiters();
        });
    });
}

bool credentialsLoaded() { return bothLoaded(); }

void whenCredentialsLoaded(std::function<void()> callback) {
    if (bothLoaded()) {
        callback();
        return;
    }
    whenLoaded.push_back(std::move(callback));
    preloadCredentials();
}

void finishPendingWrites() {
    keyring().queue.sync([] {});
}

void resetCacheForTesting() {
    finishPendingWrites();
    apiKey = {};
    gitHubToken = {};
    if (preload) preload->taken = true;  // a late answer of an earlier run is dropped
    preload.reset();
    whenLoaded.clear();
}

}  // namespace vantry::KeychainStore
