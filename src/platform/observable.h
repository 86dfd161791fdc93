#pragma once

#include <sigc++/sigc++.h>

namespace vantry {

// An object whose published fields drive views: after its fields change (on the main
// thread) it emits signalChanged, and observers re-read what they show.
class Observable {
  public:
    virtual ~Observable() = default;

    sigc::signal<void()>& signalChanged() { return changed_; }

  protected:
    void notifyChanged() { changed_.emit(); }

  private:
    sigc::signal<void()> changed_;
};

}  // namespace vantry
