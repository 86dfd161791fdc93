#pragma once

#include <sigc++/sigc++.h>

#include <tuple>
#include <utility>

#include "platform/main_queue.h"
#include "platform/main_thread_check.h"

namespace vantry {

// One app-wide notification: its name and the payload that every post carries (nothing, or
// one value of a fixed type), so a post or an observer with the wrong payload does not
// compile. Observers run on the main thread: a post made there is delivered at once, a post
// from another thread is copied and handed to the main queue.
//
// The payload type may be only declared where the notification is declared; post and
// observe are instantiated where they are used, which sees the whole type.
template <typename... Payload>
requires(sizeof...(Payload) <= 1) class Notification {
  public:
    using Handler = sigc::slot<void(const Payload&...)>;

    explicit Notification(const char* name) : name_(name) {}
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    const char* name() const { return name_; }

    // Main thread only. Disconnect the returned connection to stop observing.
    sigc::connection observe(Handler handler) {
        VANTRY_ASSERT_MAIN_THREAD();
        return signal_.connect(std::move(handler));
    }

    // Any thread.
    void post(const Payload&... payload) {
        if (MainQueue::isMainThread()) {
            deliver(payload...);
            return;
        }
        MainQueue::post([this, copy = std::tuple<Payload...>(payload...)] {
            std::apply([this](const Payload&... value) { deliver(value...); }, copy);
        });
    }

  private:
    void deliver(const Payload&... payload) {
        VANTRY_ASSERT_MAIN_THREAD();
        signal_.emit(payload...);
    }

    const char* const name_;
    sigc::signal<void(const Payload&...)> signal_;
};

}  // namespace vantry
