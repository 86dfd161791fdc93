#pragma once

namespace vantry {

// Who a key press belongs to while the terminal has keyboard focus. Control and Alt
// combinations and Escape are the shell's (line editing, job control, editors), ahead of
// the application's shortcuts; Control+Shift combinations stay the application's, as in
// other terminals, with Control+Shift+C and Control+Shift+V copying and pasting.
enum class TerminalKeyOwner { application, shell, copy, paste };
TerminalKeyOwner terminalKeyOwner(unsigned keyval, bool control, bool shift, bool alt);

}  // namespace vantry
