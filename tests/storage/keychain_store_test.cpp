#include "storage/keychain_store.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.h"
#include "platform/secret_store.h"
#include "secret_service_bus.h"
#include "test_support.h"

using namespace vantry;

namespace {

const std::string service = KeychainStore::keychainService;
const std::string apiKeyAccount = KeychainStore::apiKeyAccount;
const std::string tokenAccount = KeychainStore::gitHubTokenAccount;

struct CommandResult {
    int status = -1;
    std::string out;
};

CommandResult runSecretTool(const std::vector<std::string>& arguments,
                            const std::string& input = "") {
    std::vector<gchar*> argv{const_cast<gchar*>("secret-tool")};
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    gint stdinFd = -1;
    gint stdoutFd = -1;
    GError* error = nullptr;
    CommandResult result;
    if (!g_spawn_async_with_pipes(
            nullptr, argv.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid, &stdinFd, &stdoutFd, nullptr, &error)) {
        ADD_FAILURE() << "secret-tool did not start: " << error->message;
        g_error_free(error);
        return result;
    }
    if (!input.empty() && write(stdinFd, input.data(), input.size()) < 0) {
        ADD_FAILURE() << "could not write to secret-tool";
    }
    close(stdinFd);
    char buffer[4096];
    for (ssize_t got; (got = read(stdoutFd, buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<size_t>(got));
    }
    close(stdoutFd);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class KeychainStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // The item names are fixed; start every test from an empty keyring and a new run
        // (the writes of the test before have landed by then).
        KeychainStore::resetCacheForTesting();
        secrets.remove(service, apiKeyAccount);
        secrets.remove(service, tokenAccount);
        ASSERT_TRUE(bus.itemPaths(service, apiKeyAccount).empty());
        ASSERT_TRUE(bus.itemPaths(service, tokenAccount).empty());
    }

    SecretStore secrets;
    test::SecretServiceBus bus;
};

TEST_F(KeychainStoreTest, NothingStoredIsRememberedAsNoneWithoutAskingAgain) {
    KeychainStore::preloadCredentials();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), std::nullopt);
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), std::nullopt);

    // Items appearing behind the cache's back are not seen until the next run.
    ASSERT_TRUE(secrets.store(service, apiKeyAccount, "test", "sk-ant-later"));
    ASSERT_TRUE(secrets.store(service, tokenAccount, "test", "gho_later"));
    EXPECT_EQ(KeychainStore::cachedAPIKey(), std::nullopt);
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), std::nullopt);

    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), "sk-ant-later");
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), "gho_later");
}

TEST_F(KeychainStoreTest, SavedValuesAreServedFromMemoryAndFoundByTheNextRun) {
    KeychainStore::saveAPIKey("sk-ant-first");
    KeychainStore::saveGitHubToken("gho_first");
    KeychainStore::finishPendingWrites();
    // Changing the keyring behind the cache shows the reads after a save come from memory.
    ASSERT_TRUE(secrets.store(service, apiKeyAccount, "test", "sk-ant-other"));
    EXPECT_EQ(KeychainStore::cachedAPIKey(), "sk-ant-first");
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), "gho_first");

    KeychainStore::resetCacheForTesting();
    KeychainStore::preloadCredentials();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), "sk-ant-other");
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), "gho_first");
}

TEST_F(KeychainStoreTest, SavingAgainReplacesTheItemInPlace) {
    KeychainStore::saveAPIKey("sk-ant-one");
    KeychainStore::finishPendingWrites();
    const auto before = bus.itemPaths(service, apiKeyAccount);
    ASSERT_EQ(before.size(), 1u);

    KeychainStore::saveAPIKey("sk-ant-two");
    KeychainStore::finishPendingWrites();
    // The same item object: it was updated, never deleted and re-added.
    EXPECT_EQ(bus.itemPaths(service, apiKeyAccount), before);
    EXPECT_EQ(KeychainStore::readAPIKey(), "sk-ant-two");
}

TEST_F(KeychainStoreTest, TheCredentialHelperFindsTheTokenWithSecretTool) {
    // An older item written by secret-tool itself carries other attributes and is not
    // replaced by the keyring; the save must still leave exactly one answer.
    auto stored = runSecretTool(
        {"store", "--label=old", "service", service, "account", tokenAccount}, "gho_old");
    ASSERT_EQ(stored.status, 0);
    ASSERT_EQ(bus.itemPaths(service, tokenAccount).size(), 1u);

    KeychainStore::saveGitHubToken("gho_new");
    KeychainStore::finishPendingWrites();
    EXPECT_EQ(bus.itemPaths(service, tokenAccount).size(), 1u);
    auto lookup = runSecretTool({"lookup", "service", service, "account", tokenAccount});
    EXPECT_EQ(lookup.status, 0);
    EXPECT_EQ(lookup.out, "gho_new");
}

TEST_F(KeychainStoreTest, ClearGitHubTokenForgetsItAndRemovesTheItem) {
    KeychainStore::saveGitHubToken("gho_gone");
    KeychainStore::resetCacheForTesting();
    ASSERT_EQ(KeychainStore::cachedGitHubToken(), "gho_gone");

    KeychainStore::clearGitHubToken();
    KeychainStore::finishPendingWrites();
    EXPECT_TRUE(bus.itemPaths(service, tokenAccount).empty());
    ASSERT_TRUE(secrets.store(service, tokenAccount, "test", "gho_behind"));
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), std::nullopt);
}

TEST_F(KeychainStoreTest, DeleteGitHubTokenRemovesTheItemButKeepsTheCache) {
    KeychainStore::saveGitHubToken("gho_kept");
    KeychainStore::deleteGitHubToken();
    EXPECT_TRUE(bus.itemPaths(service, tokenAccount).empty());
    EXPECT_EQ(KeychainStore::readGitHubToken(), std::nullopt);
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), "gho_kept");
}

TEST_F(KeychainStoreTest, AnItemThatIsNotUtf8TextReadsAsNone) {
    ASSERT_TRUE(secrets.store(service, apiKeyAccount, "test", std::string("sk-\xff\xfe\x80", 6)));
    EXPECT_EQ(KeychainStore::readAPIKey(), std::nullopt);
    EXPECT_EQ(KeychainStore::cachedAPIKey(), std::nullopt);
}

// The start-up read runs in the background: nothing is known until it answers on the main
// thread, a reader asking meanwhile waits for that answer, and a value saved meanwhile is
// kept over the older one the read found.
TEST_F(KeychainStoreTest, TheStartUpReadAnswersOnTheMainThreadAndASaveMeanwhileWins) {
    ASSERT_TRUE(secrets.store(service, apiKeyAccount, "test", "sk-ant-stored"));
    ASSERT_TRUE(secrets.store(service, tokenAccount, "test", "gho_stored"));

    KeychainStore::preloadCredentials();
    EXPECT_FALSE(KeychainStore::credentialsLoaded());
    bool loaded = false;
    KeychainStore::whenCredentialsLoaded([&] { loaded = true; });
    EXPECT_FALSE(loaded) << "never answered inline";
    KeychainStore::saveGitHubToken("gho_saved");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded; }));
    EXPECT_EQ(KeychainStore::cachedAPIKey(), "sk-ant-stored");
    EXPECT_EQ(KeychainStore::cachedGitHubToken(), "gho_saved");

    // Known now: a later waiter runs at once.
    bool again = false;
    KeychainStore::whenCredentialsLoaded([&] { again = true; });
    EXPECT_TRUE(again);

    // A reader that cannot wait for the main loop gets the read's answer at once.
    KeychainStore::resetCacheForTesting();
    KeychainStore::preloadCredentials();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), "sk-ant-stored");
    EXPECT_TRUE(KeychainStore::credentialsLoaded());
}

struct FailedSaveCase {
    const char* name;
    std::string account;
    // Saves, passing on what to do when the keyring refuses, where the store takes it.
    std::function<void(const std::string&, KeychainStore::Refused)> save;
    bool tellsWhy;
    std::function<std::optional<std::string>()> cached;
    std::function<std::optional<std::string>()> read;
    std::string failureLine;
};

TEST_F(KeychainStoreTest, AFailedSaveKeepsTheOldItemAndTheNewValueForThisRun) {
    const std::vector<FailedSaveCase> cases{
        {"API key", apiKeyAccount, KeychainStore::saveAPIKey, true, KeychainStore::cachedAPIKey,
         KeychainStore::readAPIKey, "Failed to save API key to keychain: "},
        {"GitHub token", tokenAccount,
         [](const std::string& token, KeychainStore::Refused) {
             KeychainStore::saveGitHubToken(token);
         },
         false, KeychainStore::cachedGitHubToken, KeychainStore::readGitHubToken,
         "Failed to save GitHub token to keychain: "},
    };
    const std::string collection = bus.defaultCollection();
    ASSERT_FALSE(collection.empty());
    bus.keepPromptsHeadless();

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> reasons;
        const auto tell = [&](const std::string& reason) { reasons.push_back(reason); };
        // Everything the keyring's thread handed to the main thread has run once this has.
        const auto answersDelivered = [] {
            KeychainStore::finishPendingWrites();
            bool delivered = false;
            MainQueue::post([&] { delivered = true; });
            EXPECT_TRUE(test::runMainLoopUntil([&] { return delivered; }));
        };
        test.save("old-secret-value", tell);
        answersDelivered();
        EXPECT_TRUE(reasons.empty()) << "stored: no reason";
        const auto paths = bus.itemPaths(service, test.account);
        ASSERT_EQ(paths.size(), 1u);

        // A locked keyring refuses new content.
        ASSERT_TRUE(bus.lock(collection));
        testing::internal::CaptureStdout();
        test.save("new-secret-value", tell);
        KeychainStore::finishPendingWrites();
        const std::string printed = testing::internal::GetCapturedStdout();
        const bool unlocked =
            bus.unlockWithPassword(collection, test::SecretServiceBus::keyringPassword);

        EXPECT_EQ(printed.rfind(test.failureLine, 0), 0u) << printed;
        EXPECT_GT(printed.size(), test.failureLine.size() + 1) << "the reason is missing";
        EXPECT_EQ(printed.back(), '\n');
        EXPECT_EQ(printed.find("secret-value"), std::string::npos) << "the secret was printed";
        answersDelivered();
        if (test.tellsWhy) {
            // The caller is told why, once, in the words printed.
            ASSERT_EQ(reasons.size(), 1u);
            EXPECT_FALSE(reasons.front().empty());
            EXPECT_EQ(printed, test.failureLine + reasons.front() + "\n");
        }
        EXPECT_EQ(test.cached(), "new-secret-value");

        ASSERT_TRUE(unlocked);
        EXPECT_EQ(bus.itemPaths(service, test.account), paths);
        EXPECT_EQ(test.read(), "old-secret-value");
    }
}

}  // namespace
