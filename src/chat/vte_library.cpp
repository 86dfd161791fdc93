/*
 * Loads VTE on the first call and returns that same table afterwards.
 */
#include "chat/vte_library.h"

namespace vantry {

const VteLibrary& VteLibrary::get() {
    static const VteLibrary library =
        VANTRY_LOAD_LATE_LIBRARY(VteLibrary, VANTRY_VTE_LIBRARY, VANTRY_VTE_ENTRY_POINTS);
    return library;
}

}  // namespace vantry
