// Drives the real vantry binary like a person would: keyboard input through xdotool,
// screenshots of the X display, the menu actions over D-Bus, and a second start that hands
// a URL to the running instance. The keyring is the real Secret Service of this test's
// private session.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "running_vantry.h"
#include "test_support.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

constexpr auto deadline = 30s;

using test::RunningVantry;

// Keyboard input for the run's window, once it is shown, which then has the keyboard.
// (Found by the run's process id, without walking the windows of the whole display.)
std::unique_ptr<test::XInput> keyboardOf(const RunningVantry& app) {
    auto input = std::make_unique<test::XInput>(test::windowOfProcess(app.pid(), "Vantry"));
    input->focus();
    return input;
}

// What a screenshot shows, counted by colour: the error text's red (system red,
// anti-aliased onto white; nothing else on these screens is red) and the window's
// background colour, which tells that the window has been painted.
struct PixelCounts {
    int red = 0;
    int background = 0;
};

PixelCounts countPixels(const std::filesystem::path& file) {
    PixelCounts counts;
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!image) {
        ADD_FAILURE() << "cannot read " << file << ": " << (error ? error->message : "");
        g_clear_error(&error);
        return counts;
    }
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    auto near = [](int value, int wanted) { return std::abs(value - wanted) <= 2; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if (p[0] >= 200 && p[1] <= 150 && p[2] <= 150 && p[0] - p[1] >= 100) ++counts.red;
            if (near(p[0], 247) && near(p[1], 247) && near(p[2], 244)) ++counts.background;
        }
    }
    g_object_unref(image);
    return counts;
}

// Takes screenshots until one shows what is wanted (or the deadline passes); the last
// one stays in file.
bool screenshotShows(const std::filesystem::path& file,
                     const std::function<bool(const PixelCounts&)>& wanted) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        test::screenshotOfScreen(file);
        if (wanted(countPixels(file))) return true;
    }
    return false;
}

bool painted(const PixelCounts& counts) { return counts.background > 100000; }

std::string debugLogText() { return test::readFile(DebugLogSink::defaultPath()); }

// The enabled flag of each application action, as the desktop sees them over D-Bus.
std::map<std::string, bool> menuActionsEnabled() {
    const ProcessResult result =
        test::runProgram("gdbus", {"call", "--session", "--dest", "com.vantry.app", "--object-path",
                                   "/com/vantry/app", "--method", "org.gtk.Actions.DescribeAll"});
    EXPECT_TRUE(result.exit.success()) << result.standardError;
    std::map<std::string, bool> enabled;
    const std::regex entry("'([a-z-]+)': \\((true|false),");
    const std::string& text = result.standardOutput;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
         it != std::sregex_iterator(); ++it) {
        enabled[(*it)[1]] = (*it)[2] == "true";
    }
    return enabled;
}

void quitWithKeyboard(RunningVantry& app) {
    keyboardOf(app)->key("ctrl+q");
    EXPECT_TRUE(app.waitForOutput("[Vantry] App terminating - stopping all servers..."));
    const auto exit = app.waitForExit();
    ASSERT_TRUE(exit.has_value()) << "vantry did not quit";
    EXPECT_TRUE(exit->success()) << exit->describe();
}

}  // namespace

TEST(AppShell, FirstRunTakesAKeyThenLaterRunsStartOnTheStartScreen) {
    // A key left by another test of this program would skip the first-run screen.
    test::runProgram("secret-tool",
                     {"clear", "service", "com.vantry.app", "account", "anthropic-api-key"});
    const std::string goodKey = "sk-ant-test-0123456789";

    {
        SCOPED_TRACE("first run");
        RunningVantry app;
        ASSERT_TRUE(app.started()) << app.startError();
        ASSERT_TRUE(app.waitForOutput("[Vantry] Screen: apiKeySetup\n")) << app.output();
        auto keyboard = keyboardOf(app);

        const auto emptyScreen = test::artifactsFolder() / "app_shell_api_key_screen.png";
        ASSERT_TRUE(screenshotShows(emptyScreen, painted)) << "the window was never painted";
        EXPECT_EQ(countPixels(emptyScreen).red, 0) << "no error before a key was submitted";
        std::cout << "API-key screen: " << emptyScreen << std::endl;

        // A key with a blank before the prefix; Tab, Tab reaches Continue past the link.
        keyboard->type(" sk-ant-leading-blank");
        keyboard->keys({"Tab", "Tab", "Return"});
        const auto rejected = test::artifactsFolder() / "app_shell_invalid_key.png";
        EXPECT_TRUE(screenshotShows(rejected, [](const PixelCounts& counts) {
            return counts.red > 20;
        })) << "\"Invalid API key format\" did not appear";

        // Back to the field, replace the key, Continue.
        keyboard->keys({"shift+Tab", "shift+Tab", "ctrl+a"});
        keyboard->type(goodKey);
        keyboard->keys({"Tab", "Tab", "Return"});
        ASSERT_TRUE(app.waitForOutput("[Vantry] Screen: open\n")) << app.output();

        // On the start screen only the project-independent commands are available.
        const auto enabled = menuActionsEnabled();
        for (const char* name : {"close-project", "undo-change", "redo-change", "edit-with-ai",
                                 "refresh-preview", "toggle-inspect", "toggle-chat"}) {
            ASSERT_TRUE(enabled.contains(name)) << name;
            EXPECT_FALSE(enabled.at(name)) << name;
        }
        for (const char* name : {"open-project", "advanced-mode", "check-for-updates"}) {
            ASSERT_TRUE(enabled.contains(name)) << name;
            EXPECT_TRUE(enabled.at(name)) << name;
        }

        quitWithKeyboard(app);
        EXPECT_EQ(app.output().find("Screen: apiKeySetup", app.output().find("Screen: open")),
                  std::string::npos);
    }

    {
        SCOPED_TRACE("second run");
        RunningVantry app;
        ASSERT_TRUE(app.started()) << app.startError();
        ASSERT_TRUE(app.waitForOutput("[Vantry] Screen: open\n"))
            << "the stored key was not found: " << app.output();
        EXPECT_EQ(app.output().find("apiKeySetup"), std::string::npos);
        quitWithKeyboard(app);
    }

    EXPECT_EQ(debugLogText().find(goodKey), std::string::npos) << "the key reached the log";
}

TEST(AppShell, ASecondStartHandsItsUrlToTheRunningInstance) {
    RunningVantry app;
    ASSERT_TRUE(app.started()) << app.startError();
    ASSERT_TRUE(app.waitForOutput("[Vantry] Screen: ")) << app.output();
    ASSERT_NE(test::windowOfProcess(app.pid(), "Vantry"), 0ul) << "the window never appeared";

    const ProcessResult second =
        test::runProgram(VANTRY_BINARY, {"fendro://github-callback?code=x&state=y"});
    EXPECT_TRUE(second.exit.success()) << second.exit.describe() << second.standardError;
    EXPECT_EQ(second.standardOutput.find("[Vantry]"), std::string::npos)
        << "the second start ran an application of its own: " << second.standardOutput;

    ASSERT_TRUE(app.waitForOutput("[Vantry] Received URL: fendro://github-callback\n"))
        << app.output();
    const std::string log = debugLogText();
    EXPECT_EQ(log.find("code=x"), std::string::npos);
    EXPECT_EQ(log.find("state=y"), std::string::npos);

    quitWithKeyboard(app);
    EXPECT_EQ(app.output().find("extra window(s)"), std::string::npos);
}
