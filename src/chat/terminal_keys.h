#pragma once

namespace vantry {

// Who a key press belongs to while the terminal has keyboard focus. Control and Alt
// combinations and Escape are the shell's (line editing, job control, editors), ahead of
// the application's shortcuts; Control+Shift combinations stay the application's, as in
// other terminals, with Control+Shift+C and Control+Shift+V copying and pasting. Tab is
// the shell's too, so Control+Tab and Control+Shift+Tab take the keyboard out of the
// terminal, forward and back, as the toolkit does for every widget that keeps Tab.
enum class TerminalKeyOwner { application, shell, copy, paste, leaveForward, leaveBackward };
TerminalKeyOwner terminalKeyOwner(unsigned keyval, bool control, bool shift, bool alt);

}  // namespace vantry
