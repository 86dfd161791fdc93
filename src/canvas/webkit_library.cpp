#include "canvas/webkit_library.h"

namespace vantry {

const WebKitLibrary& WebKitLibrary::get() {
    // The library the build compiled against (its major version is part of the name).
    static const WebKitLibrary library =
        VANTRY_LOAD_LATE_LIBRARY(WebKitLibrary, VANTRY_WEBKIT_LIBRARY, VANTRY_WEBKIT_ENTRY_POINTS);
    return library;
}

}  // namespace vantry
