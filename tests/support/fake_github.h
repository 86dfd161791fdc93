#pragma once

// A fake GitHub for the account tests: one loopback server playing both the web endpoint
// (sign-in pages, token exchange) and the REST API, and an account object pointed at it.
// The keyring is this test program's own Secret Service.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "git/git_credential_helper.h"
#include "git/github_auth_manager.h"
#include "loopback_server.h"
#include "platform/debug_log.h"
#include "storage/keychain_store.h"
#include "test_support.h"

namespace vantry::test {

inline constexpr const char* fakeClientId = "Iv1a2b3c4d5e6f7g8h9i";
inline constexpr const char* fakeClientSecret = "0123456789abcdef0123456789abcdef01234567";

inline std::string userJson(const std::string& login = "ada") {
    return R"({"id": 1001, "login": ")" + login +
           R"(", "name": "Ada Lovelace", "avatar_url": "https://avatars.example/1001"})";
}

inline std::string repoJson(int id, const std::string& name) {
    return R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name +
           R"(", "full_name": "ada/)" + name +
           R"(", "description": null, "clone_url": "https://github.com/ada/)" + name +
           R"(.git", "private": false, "updated_at": "2024-05-01T10:00:00Z",
           "owner": {"login": "ada", "avatar_url": null}})";
}

inline LoopbackServer::Answer jsonAnswer(unsigned status, std::string body) {
    return {status, std::move(body), false, "application/json"};
}

class FakeGitHubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts signed out, as a fresh run would.
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
        GitCredentialHelper::remove();
        logStart_ = readFile(DebugLogSink::defaultPath()).size();
    }

    void TearDown() override { manager_.reset(); }

    GitHubSettings settings() const {
        return {github.url(), github.url(), fakeClientId, fakeClientSecret};
    }

    // A stored token, as a previous run would have left it (read at the next creation).
    void storeToken(const std::string& token) {
        KeychainStore::saveGitHubToken(token);
        KeychainStore::resetCacheForTesting();
    }

    GitHubAuthManager& manager(std::optional<GitHubSettings> custom = std::nullopt) {
        if (!manager_)
            manager_ = std::make_unique<GitHubAuthManager>(custom ? *custom : settings());
        return *manager_;
    }

    bool waitFor(const std::function<bool()>& condition) { return runMainLoopUntil(condition); }

    bool waitForState(GitHubAuthState::Kind kind) {
        return waitFor([&] { return manager_->authState().kind() == kind; });
    }

    // The debug log written since the test began.
    std::string log() const { return readFile(DebugLogSink::defaultPath()).substr(logStart_); }

    bool logHas(const std::string& line) const {
        return log().find("] " + line + "\n") != std::string::npos;
    }

    LoopbackServer github;

  private:
    std::unique_ptr<GitHubAuthManager> manager_;
    size_t logStart_ = 0;
};

}  // namespace vantry::test
