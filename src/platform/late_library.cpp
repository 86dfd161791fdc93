#include "platform/late_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/debug_log.h"

namespace vantry::LateLibrary {

namespace {

[[noreturn]] void fail(const std::string& what) {
    debugLog("[Vantry] " + what);
    std::abort();
}

}  // namespace

void* open(const char* fileName) {
    // RTLD_GLOBAL: the library's types and signals are found like those of any other.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) fail(std::string("Cannot load ") + fileName + ": " + ::dlerror());
    return handle;
}

void* entryPoint(void* handle, const char* fileName, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) fail(std::string("Missing ") + name + " in " + fileName);
    return symbol;
}

}  // namespace vantry::LateLibrary
