// A desktop without any keyring: the session bus has no Secret Service and can start none.
// A GitHub sign-in still signs in for this run, and one alert says why pushing and pulling
// will not work.
#include "private_session_bus.h"
#include "sign_in_keyring_fixture.h"

using namespace vantry;
using namespace vantry::test;

namespace {

class SignInWithoutKeyringTest : public SignInKeyringTest {
  protected:
    static void SetUpTestSuite() {
        // Before anything of the program reaches a session bus.
        bus_ = new PrivateSessionBus();
        // Nor has it the accessibility bus, which GTK would look for there.
        g_setenv("GTK_A11Y", "none", TRUE);
        startApplication();
    }

    static void TearDownTestSuite() { delete bus_; }

    static PrivateSessionBus* bus_;
};

PrivateSessionBus* SignInWithoutKeyringTest::bus_ = nullptr;

}  // namespace

TEST_F(SignInWithoutKeyringTest, TheSignInIsKeptForTheRunAndOneAlertSaysItWasNotSaved) {
    ASSERT_FALSE(bus_->address().empty());
    signInThroughCallback();
    expectOneAlertThatTellsWhy("sign_in_without_keyring.png");
}
