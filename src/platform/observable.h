#pragma once

#include <sigc++/sigc++.h>

#include "platform/main_thread_check.h"

namespace vantry {

// An object whose published fields drive views: after its fields change (on the main
// thread) it emits signalChanged, and observers re-read what they show.
class Observable {
  public:
    virtual ~Observable() = default;

    sigc::signal<void()>& signalChanged() { return changed_; }

  protected:
    void notifyChanged() {
        VANTRY_ASSERT_MAIN_THREAD();
        changed_.emit();
    }

  private:
    sigc::signal<void()> changed_;
};

}  // namespace vantry
