#pragma once

#include <vte/vte.h>

#include "platform/late_library.h"

namespace vantry {

// The entry points of VTE that the terminal of advanced mode calls.
#define VANTRY_VTE_ENTRY_POINTS(X)        \
    X(vte_get_major_version)              \
    X(vte_get_micro_version)              \
    X(vte_get_minor_version)              \
    X(vte_pty_get_fd)                     \
    X(vte_pty_new_sync)                   \
    X(vte_terminal_copy_clipboard_format) \
    X(vte_terminal_new)                   \
    X(vte_terminal_paste_clipboard)       \
    X(vte_terminal_paste_text)            \
    X(vte_terminal_set_colors)            \
    X(vte_terminal_set_pty)

// VTE, loaded when the first terminal is made rather than with the program: only advanced
// mode uses it, and it brings fifteen libraries of its own. Loaded on the main thread, once
// per run; it stays loaded.
struct VteLibrary {
    VANTRY_VTE_ENTRY_POINTS(VANTRY_LATE_ENTRY_POINT)

    static const VteLibrary& get();
};

}  // namespace vantry
