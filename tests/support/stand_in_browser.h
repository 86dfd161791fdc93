#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vantry::test {

// A stand-in web browser: a script registered as the default handler of http and https
// addresses in this test's own XDG folders (run-isolated.sh gives each test program its
// own), which records every address it is asked to open, one a line. Any process started
// with this environment (the test itself, or the vantry binary it runs) opens its
// addresses there. The registration stays for the rest of the test program.
class StandInBrowser {
  public:
    StandInBrowser();

    // The addresses opened so far, oldest first.
    std::vector<std::string> urls() const;
    // Runs the main loop until at least count addresses were recorded. The launch is
    // GIO's: a look through every installed application's entry, then two programs
    // started, which at twice as many tests as cores once took more than 20 s.
    bool waitForUrls(size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Forgets the addresses recorded so far.
    void clear() const;

  private:
    std::filesystem::path record_;
};

}  // namespace vantry::test
