#include "start/start_background.h"

#include <gdk/gdk.h>

#include <mutex>

#include "platform/embedded_resources.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

// The decoded picture, owned for the whole run. A second caller waits for a decode under way
// instead of making another. The loader is documented as safe off the main thread; the C++
// wrapper is made on the main thread only.
GdkTexture* decoded() {
    static std::once_flag once;
    static GdkTexture* texture = nullptr;
    std::call_once(once, [] {
        registerEmbeddedResources();
        texture = gdk_texture_new_from_resource("/com/vantry/app/start-background.png");
    });
    return texture;
}

}  // namespace

void StartBackground::prepare() {
    ThreadPool::shared().run([] { decoded(); });
}

Glib::RefPtr<Gdk::Texture> StartBackground::texture() { return Glib::wrap(decoded(), true); }

}  // namespace vantry
