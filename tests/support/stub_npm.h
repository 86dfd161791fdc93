#pragma once

#include <string>

#include "test_support.h"

namespace vantry::test {

// Puts an npm first on PATH whose "install" runs the given shell body; everything else goes
// to the real npm (dev servers start with "npm run dev"). PATH is restored when it goes.
class StubNpm {
  public:
    explicit StubNpm(const std::string& installBody);
    ~StubNpm();
    StubNpm(const StubNpm&) = delete;
    StubNpm& operator=(const StubNpm&) = delete;

  private:
    TempDir dir_;
    std::string oldPath_;
};

}  // namespace vantry::test
