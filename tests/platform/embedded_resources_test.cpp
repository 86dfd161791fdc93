#include "platform/embedded_resources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using namespace vantry;

// The program carries the shipped files byte for byte, so nothing is read from the source
// tree at run time.
TEST(EmbeddedResources, EveryShippedFileIsBuiltInUnchanged) {
    const std::filesystem::path resources = std::filesystem::path(VANTRY_SOURCE_DIR) / "resources";
    for (const char* name : {"vantry-inspector.js", "vantry-console-capture.js", "vantry.css",
                             "vantry-canvas.css", "agent-bridge.js", "package.json",
                             "package-lock.json", "start-background.png", "github-mark.png"}) {
        SCOPED_TRACE(name);
        const auto builtIn = embeddedResource(name);
        ASSERT_TRUE(builtIn.has_value());
        EXPECT_EQ(*builtIn, test::readFile(resources / name));
    }
    EXPECT_FALSE(embeddedResource("vantry.desktop").has_value());
    EXPECT_FALSE(embeddedResource("../CMakeLists.txt").has_value());
}
