#pragma once

#include <memory>
#include <utility>

namespace vantry {

// The one guard of a view's asynchronous completions: a callback wrapped here does nothing
// once the view that wrapped it is gone, so a sheet closed before git answers is never
// touched. Main thread only.
class ViewLifetime {
  public:
    ViewLifetime() = default;
    ViewLifetime(const ViewLifetime&) = delete;
    ViewLifetime& operator=(const ViewLifetime&) = delete;

    template <typename Callback>
    auto guard(Callback callback) const {
        return [alive = std::weak_ptr<bool>(alive_),
                callback = std::move(callback)](auto&&... arguments) mutable {
            if (alive.expired()) return;
            callback(std::forward<decltype(arguments)>(arguments)...);
        };
    }

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
