/*
 * Sorts a key press through a chain of tests where the first match wins, so their order matters.
 */
#include "chat/terminal_keys.h"

#include <gdk/gdkkeysyms.h>

namespace vantry {

TerminalKeyOwner terminalKeyOwner(unsigned keyval, bool control, bool shift, bool alt) {
    // Shift+Tab can arrive as ISO_Left_Tab, which must count as Tab for the backward case.
    const bool tab =
        keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab;
    if (tab && control && !alt)
        return shift ? TerminalKeyOwner::leaveBackward : TerminalKeyOwner::leaveForward;
    if (control && shift) {
        if (keyval == GDK_KEY_C || keyval == GDK_KEY_c) return TerminalKeyOwner::copy;
        if (keyval == GDK_KEY_V || keyval == GDK_KEY_v) return TerminalKeyOwner::paste;
        return TerminalKeyOwner::application;
    }
    // Control+Alt+Tab also lands here, as the Tab test excludes Alt.
    if (control || alt || keyval == GDK_KEY_Escape) return TerminalKeyOwner::shell;
    return TerminalKeyOwner::application;
}

}  // namespace vantry
