#pragma once

#include <gtkmm.h>

namespace vantry {

// The start screen's picture, decoded once a run. Its 1600 by 1000 pixels take tens of
// milliseconds to decode, and the start screen is built again each time a project closes.
class StartBackground {
  public:
    // Decodes the picture on a worker (nothing to do there once it is decoded): for a screen
    // that comes before the start screen (the key's), so the start screen finds it ready.
    static void prepare();

    // The picture. Decoded here when no worker has done it; a decode under way on a worker
    // is waited for rather than done twice.
    static Glib::RefPtr<Gdk::Texture> texture();
};

}  // namespace vantry
