#pragma once

#include "platform/cancellation_token.h"

namespace vantry {

// Owns a token and cancels it when it goes, so work handed out under it never outlives
// its owner. renew() cancels the work handed out so far and starts a fresh token.
class CancellationScope {
  public:
    CancellationScope() = default;
    ~CancellationScope() { token_.cancel(); }
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

    const CancellationToken& token() const { return token_; }
    void renew() {
        token_.cancel();
        token_ = CancellationToken();
    }

  private:
    CancellationToken token_;
};

}  // namespace vantry
