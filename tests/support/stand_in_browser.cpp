/*
 * Installs a shell script as the http and https handler in the XDG data and config folders, then
 * reads back the file it appends to. That record file is the only state shared with the launched
 * processes, so waiting means reading it again and again while the main loop runs.
 */
#include "stand_in_browser.h"

#include <gtest/gtest.h>

#include "platform/xdg_paths.h"
#include "test_support.h"

namespace vantry::test {

namespace {

constexpr const char* desktopId = "vantry-stand-in-browser.desktop";

}  // namespace

StandInBrowser::StandInBrowser() {
    const auto folder = XdgPaths::dataHome() / "vantry-stand-in-browser";
    record_ = folder / "opened-urls";
    const auto script = folder / "open-url";
    // The address arrives as the only argument; it is written as it came.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    // The desktop entry's Exec names the script itself, so it must be executable.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    writeFile(XdgPaths::dataHome() / "applications" / desktopId,
              "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    writeFile(XdgPaths::configHome() / "mimeapps.list",
              std::string("[Default Applications]\nx-scheme-handler/http=") + desktopId +
                  "\nx-scheme-handler/https=" + desktopId + "\n");
}

std::vector<std::string> StandInBrowser::urls() const {
    // No file yet reads as empty text and gives no addresses. With "a\nb" on disk only "a" is
    // returned; "b" counts once its line feed arrives.
    std::string text = readFile(record_);
    // A line still being written is not an address yet.
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return linesOf(text);
}

bool StandInBrowser::waitForUrls(size_t count, std::chrono::milliseconds timeout) const {
    return runMainLoopUntil([&] { return urls().size() >= count; }, timeout);
}

void StandInBrowser::clear() const { writeFile(record_, ""); }

}  // namespace vantry::test
