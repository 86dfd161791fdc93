#include "start/start_background.h"

#include <gdk/gdk.h>

#include <mutex>

#include "platform/embedded_resources.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

constexpr const char* resourcePath = "/com/vantry/app/start-background.png";

// The decoded picture, shared by the main thread and the worker that may decode it. The
// loader is documented as safe off the main thread; the C++ wrapper is made on the main
// thread only.
struct Decoded {
    std::mutex mutex;
    GdkTexture* texture = nullptr;  // owned for the whole run
    bool queued = false;
};

Decoded& decoded() {
    static Decoded* shared = new Decoded();  // lives to the end of the run
    return *shared;
}

// With the mutex held. The picture is built into the program.
GdkTexture* decodeLocked(Decoded& state) {
    if (!state.texture) {
        registerEmbeddedResources();
        state.texture = gdk_texture_new_from_resource(resourcePath);
    }
    return state.texture;
}

}  // namespace

void StartBackground::prepare() {
    auto& state = decoded();
    {
        std::lock_guard lock(state.mutex);
        if (state.texture || state.queued) return;
        state.queued = true;
    }
    ThreadPool::shared().run([] {
        auto& state = decoded();
        std::lock_guard lock(state.mutex);
        decodeLocked(state);
    });
}

Glib::RefPtr<Gdk::Texture> StartBackground::texture() {
    auto& state = decoded();
    std::lock_guard lock(state.mutex);
    return Glib::wrap(decodeLocked(state), true);
}

}  // namespace vantry
