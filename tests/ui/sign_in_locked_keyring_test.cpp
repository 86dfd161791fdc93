// A keyring that is locked, with no way to ask the user to unlock it: a GitHub sign-in
// still signs in for this run, and one alert says why pushing and pulling will not work.
// With the keyring open again, a new sign-in is saved and nothing is said.
#include "secret_service_bus.h"
#include "sign_in_keyring_fixture.h"

using namespace vantry;
using namespace vantry::test;

namespace {

class SignInLockedKeyringTest : public SignInKeyringTest {
  protected:
    static void SetUpTestSuite() { startApplication(); }
};

}  // namespace

TEST_F(SignInLockedKeyringTest, TheSignInIsKeptForTheRunAndOneAlertSaysItWasNotSaved) {
    SecretServiceBus bus;
    const std::string collection = bus.defaultCollection();
    ASSERT_FALSE(collection.empty());
    bus.keepPromptsHeadless();

    signInThroughCallback([&] { ASSERT_TRUE(bus.lock(collection)); });
    ASSERT_TRUE(bus.unlockWithPassword(collection, SecretServiceBus::keyringPassword));
    expectOneAlertThatTellsWhy("sign_in_locked_keyring.png");
    EXPECT_TRUE(
        bus.itemPaths(KeychainStore::keychainService, KeychainStore::gitHubTokenAccount).empty());

    // Open again: the next sign-in is stored, and no alert comes.
    GitHubAuthManager::shared().disconnect();
    browser_.clear();
    signInThroughCallback();
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(KeychainStore::readGitHubToken(), std::optional<std::string>("gho_unsaved"));
}
