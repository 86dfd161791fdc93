#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace vantry::test {

// A stand-in Messages API on a loopback port (tests/fixtures/agent/fake_messages_api.js)
// that plays the model: it reads `file`, writes `content` into it, then answers `finalText`.
// It prints its port as the first line of its output and ends when its standard input
// closes, so it never outlives the test. `options` go to the script as they are (for
// instance {"--hang", "1"}: the agent's first turn is never answered).
class FakeMessagesApi {
  public:
    FakeMessagesApi(const std::string& file, const std::string& content,
                    const std::string& finalText, const std::vector<std::string>& options = {});
    ~FakeMessagesApi();
    FakeMessagesApi(const FakeMessagesApi&) = delete;
    FakeMessagesApi& operator=(const FakeMessagesApi&) = delete;

    void stop();

    // Waits for the port it listens on; 0 when it never told.
    int port();

  private:
    std::shared_ptr<ChildProcess> process_;
    std::mutex mutex_;
    std::string output_;
};

}  // namespace vantry::test
