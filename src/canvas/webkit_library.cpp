#include "canvas/webkit_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/debug_log.h"

namespace vantry {

namespace {

// The library the build compiled against (its major version is part of the name).
constexpr const char* libraryName = VANTRY_WEBKIT_LIBRARY;

[[noreturn]] void fail(const std::string& what) {
    debugLog("[WebView] " + what);
    std::abort();
}

WebKitLibrary load() {
    // RTLD_GLOBAL: the library's own types and signals are then found like any other.
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) fail(std::string("Cannot load ") + libraryName + ": " + ::dlerror());
    WebKitLibrary library;
#define VANTRY_WEBKIT_ENTRY_POINT(name)                                         \
    library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (!library.name) fail(std::string("Missing ") + #name + " in " + libraryName);
    VANTRY_WEBKIT_ENTRY_POINTS(VANTRY_WEBKIT_ENTRY_POINT)
#undef VANTRY_WEBKIT_ENTRY_POINT
    return library;
}

std::once_flag loaded;
WebKitLibrary* library = nullptr;

}  // namespace

const WebKitLibrary& WebKitLibrary::get() {
    std::call_once(loaded, [] { library = new WebKitLibrary(load()); });
    return *library;
}

}  // namespace vantry
