#include "fake_messages_api.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

namespace vantry::test {

FakeMessagesApi::FakeMessagesApi(const std::string& file, const std::string& content,
                                 const std::string& finalText,
                                 const std::vector<std::string>& options) {
    ProcessSpec spec;
    spec.executable = test::nodeExecutable;
    spec.arguments = {std::string(VANTRY_TEST_FIXTURES) + "/agent/fake_messages_api.js",
                      "--file",
                      file,
                      "--content",
                      content,
                      "--final-text",
                      finalText};
    spec.arguments.insert(spec.arguments.end(), options.begin(), options.end());
    spec.withStdin = true;  // it exits when this pipe closes
    ChildProcess::Handlers handlers;
    handlers.onStdout = [this](const std::string& chunk) {
        std::lock_guard lock(mutex_);
        output_ += chunk;
    };
    std::string error;
    process_ = ChildProcess::start(spec, handlers, &error);
    EXPECT_TRUE(process_) << error;
}

FakeMessagesApi::~FakeMessagesApi() { stop(); }

void FakeMessagesApi::stop() {
    if (process_) process_->stopAndWait();
    process_.reset();
}

int FakeMessagesApi::port() {
    runMainLoopUntil([&] {
        std::lock_guard lock(mutex_);
        return output_.find('\n') != std::string::npos;
    });
    std::lock_guard lock(mutex_);
    return std::atoi(output_.c_str());
}

}  // namespace vantry::test
