#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace vantry::test {

// Runs the default main context until the condition holds or the deadline passes.
// Returns whether the condition held. The deadline only tells "never" from "late": with
// twice as many window tests as cores and a build beside them, work that takes half a
// second on a quiet machine has been seen to take ten.
bool runMainLoopUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the default main context for a while (lets queued and delayed work happen).
void runMainLoopFor(std::chrono::milliseconds duration);

// A temporary folder removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& contents);

// The text cut at its line feeds (a last line without one still counts).
std::vector<std::string> linesOf(const std::string& text);
std::string readFile(const std::filesystem::path& file);

// The node that the build found at configure time (tests never name a fixed path).
inline const std::string nodeExecutable = VANTRY_TEST_NODE;

// A TCP port on 127.0.0.1 that is free and that no other test program is given while this
// one runs. It lies below the ephemeral range, so no program's port 0 or outgoing
// connection takes it either: a port from port 0, once released, went to another test
// running beside this one.
int freeLoopbackPort();

// A listening socket on 127.0.0.1 that this test process holds, for a program Vantry did
// not start; closed when the object goes (or by close()).
class LoopbackListener {
  public:
    explicit LoopbackListener(int port);
    ~LoopbackListener() { close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return fd_ >= 0; }
    // A client has connected and waits to be accepted (which never happens).
    bool hasPendingConnection() const;
    void close();

  private:
    int fd_ = -1;
};

// Runs a program (no shell) to its end, collecting its output; stopped after the timeout.
ProcessResult runProgram(const std::string& executable, std::vector<std::string> arguments,
                         const std::optional<std::filesystem::path>& folder = std::nullopt,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs a program (no shell) to its end while this thread keeps the main loop running, so
// this process's windows answer whatever the program asks of them (an X request, an AT-SPI
// query). Stopped after the timeout; the result then has launchError "never ended".
ProcessResult runProgramBesideMainLoop(const std::string& executable,
                                       std::vector<std::string> arguments,
                                       std::chrono::milliseconds timeout);

// Where tests leave screenshots for a person to see: $VANTRY_TEST_ARTIFACTS, else a new
// temporary folder (never the source tree).
std::filesystem::path artifactsFolder();

// Runs xdotool and returns its output; a failure fails the calling test. The main loop
// keeps running meanwhile, so this process's windows answer the X server as it works.
// For input to a window, use XInput (x_input.h): it aims by X id, once the target is laid
// out, and waits for the toolkit's answer.
std::string xdotool(std::vector<std::string> arguments);

// Saves what the X display shows into a PNG file (ImageMagick's import); a failure fails
// the calling test. Returns whether the picture was taken.
bool screenshotOfScreen(const std::filesystem::path& file);

// Lets the main loop paint the last change, then saves the screen as `name` in
// artifactsFolder() and prints where it went.
void paintedScreenshot(const std::string& name);

}  // namespace vantry::test
