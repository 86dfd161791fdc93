#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace vantry {

// The decisions of the embedded terminal, kept apart from the widget so they can be
// checked alone: which shell runs, with what environment, and what text from outside
// the keyboard may reach it.

// The shell the terminal runs: the first usable of $SHELL, /bin/zsh, the login shell of
// the password database, and /bin/sh (which is returned even when nothing is usable, so
// that the failure shows up as a failed start).
std::string chooseTerminalShell(const std::optional<std::string>& environmentShell,
                                const std::optional<std::string>& passwordShell,
                                const std::function<bool(const std::string&)>& isUsable);

// chooseTerminalShell over this process: $SHELL, getpwuid's shell, isUsableShell.
std::string terminalShell();

// An absolute path to an executable regular file that is not one of the "no login"
// placeholders (nologin, false), which would only print a refusal and end.
bool isUsableShell(const std::string& path);

// The shell's environment: the application's, with PWD set to the project folder, as
// "NAME=value" entries.
std::vector<std::string> terminalEnvironment(std::map<std::string, std::string> environment,
                                             const std::string& projectPath);
// How the shell is started on the pseudo-terminal whose controller side is given: through
// the process layer like every other child (so it ends with the rest at quit), in the
// project folder, with terminalEnvironment's variables and the terminal's type, in a
// session of its own with the terminal as its controlling terminal. It is asked to end
// with HUP, as a terminal that closes asks it; an interactive shell ignores TERM.
ProcessSpec terminalShellSpec(const std::string& shell, const std::string& projectPath,
                              std::map<std::string, std::string> environment, int controller);

// One word for a POSIX shell: the path in single quotes, each ' inside written as '"'"'.
std::string shellQuotedPath(std::string_view path);

// The most bytes one paste from outside the keyboard may carry. It stays below the
// 4095-byte line of the terminal's line discipline, so a shell reading in canonical mode
// (sh) never loses the end of it.
constexpr std::size_t maxPastedBytes = 4000;

// Text from outside the keyboard (a page's element description, file names from disk),
// made safe to paste into the user's shell: invalid UTF-8 becomes U+FFFD; each run of
// line ends and tabs (CR, LF, TAB, NEL, U+2028, U+2029) becomes one space, so nothing
// pasted can end a command line and words stay apart; every other control character
// (C0 with ESC, DEL, C1) and the bidirectional overrides are removed; the result is cut
// to maxBytes at a character boundary.
std::string sanitizedPasteText(std::string_view text, std::size_t maxBytes = maxPastedBytes);

// What a drop of files pastes: each path quoted by shellQuotedPath, joined by one space,
// with one space after the last. Paths that are not valid UTF-8 or hold a control
// character are left out (removing the character would name another file; keeping it
// would put a line end into the shell's input), and so are those that no longer fit in
// maxBytes. None when no path is left.
std::optional<std::string> droppedPathsText(const std::vector<std::string>& paths,
                                            std::size_t maxBytes = maxPastedBytes);

// The exit code written to the log for the wait status VTE reports: the code of a normal
// exit, -1 when the shell was ended by a signal (it has no exit code).
int terminalExitCode(int waitStatus);

struct TerminalColour {
    double red;
    double green;
    double blue;
};

// The light theme: default background and foreground, and the 16 ANSI colours (0-7
// normal, 8-15 bright).
TerminalColour terminalBackground();
TerminalColour terminalForeground();
const std::array<TerminalColour, 16>& terminalPalette();

}  // namespace vantry
