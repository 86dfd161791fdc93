// The start screen's picture: decoded once a run, by a worker or by the first start screen,
// whichever comes first, and the same picture for every start screen after.
#include "start/start_background.h"

#include <gtest/gtest.h>

#include "toolkit_test.h"

using namespace vantry;

namespace {

class StartBackgroundTest : public test::ToolkitTest {};

TEST_F(StartBackgroundTest, OneDecodeServesEveryStartScreen) {
    // Asked for twice while the key screen is up; the start screen may come before the
    // worker is done, and then waits for it rather than decoding a second copy.
    StartBackground::prepare();
    StartBackground::prepare();
    const auto picture = StartBackground::texture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 1600);
    EXPECT_EQ(picture->get_height(), 1000);

    StartBackground::prepare();
    EXPECT_EQ(StartBackground::texture()->gobj(), picture->gobj());
}

}  // namespace
