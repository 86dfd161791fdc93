/*
 * Picks the shell for the embedded terminal, describes how to start it, and prepares outside text
 * for pasting at its prompt. Such text goes one of two ways: sanitizedPasteText repairs it
 * character by character, while droppedPathsText leaves out a whole path that fails the check.
 * Both rely on the same three character tests, so a change to one of those affects both. No
 * function here keeps state between calls; terminalShell and isUsableShell do look at the running
 * system.
 */
#include "terminal/terminal_rules.h"

#include <glib.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/login_shell.h"

namespace vantry {

namespace {

// A line end or tab: pasted, any of them could end the command line (or, for a tab,
// start completion) in a shell that reads without bracketed paste.
bool isLineBreak(gunichar c) {
    return c == '\n' || c == '\r' || c == '\t' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Covers C0, DEL and C1, which includes CR, LF, TAB and NEL. Callers that treat line breaks
// differently must test isLineBreak first.
bool isControl(gunichar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Embedding and isolate overrides: they make the line shown differ from the line run.
bool isBidiOverride(gunichar c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool isCleanPath(const std::string& path) {
    // Validation has to come first, because the GLib calls in the loop below require valid UTF-8.
    // With an explicit length it also fails on an embedded NUL.
    if (path.empty() || !g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
        return false;
    const char* end = path.data() + path.size();
    for (const char* p = path.data(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        // isControl already catches LF, CR, TAB and NEL; isLineBreak adds U+2028 and U+2029.
        if (isControl(c) || isLineBreak(c) || isBidiOverride(c)) return false;
    }
    return true;
}

}  // namespace

std::string chooseTerminalShell(const std::optional<std::string>& environmentShell,
                                const std::optional<std::string>& passwordShell,
                                const std::function<bool(const std::string&)>& isUsable) {
    return LoginShell::firstUsable({environmentShell, "/bin/zsh", passwordShell}, isUsable,
                                   "/bin/sh");
}

// Only the last path component is compared, so nologin and false are turned down in whichever
// folder they lie.
bool isUsableShell(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name != "nologin" && name != "false" && LoginShell::isExecutableFile(path);
}

std::string terminalShell() {
    std::optional<std::string> environmentShell;
    // getenv gives null for an unset variable, and a std::string must not be built from null; the
    // optional then stays empty.
    if (const char* shell = std::getenv("SHELL")) environmentShell = shell;
    std::optional<std::string> passwordShell;
    // getpwuid returns storage that a later call may overwrite, so the shell's path is copied into
    // a string at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell)
        passwordShell = entry->pw_shell;
    return chooseTerminalShell(environmentShell, passwordShell, isUsableShell);
}

// The map is taken by value, so the caller's copy keeps its own PWD. The entries come out sorted
// by name, one for each name.
std::vector<std::string> terminalEnvironment(std::map<std::string, std::string> environment,
                                             const std::string& projectPath) {
    environment["PWD"] = projectPath;
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

ProcessSpec terminalShellSpec(const std::string& shell, const std::string& projectPath,
                              std::map<std::string, std::string> environment, int controller) {
    // A shell keeps an inherited PWD that names its current folder, so a project reached through a
    // symbolic link keeps the path the user knows.
    environment["PWD"] = projectPath;
    environment["TERM"] = "xterm-256color";
    environment["COLORTERM"] = "truecolor";
    // The terminal tells the shell its size; stale values from Vantry's own would win.
    environment.erase("COLUMNS");
    environment.erase("LINES");
    ProcessSpec spec;
    spec.executable = shell;
    spec.environment = std::move(environment);
    // With an empty project path the working directory stays as ProcessSpec has it by default.
    if (!projectPath.empty()) spec.workingDirectory = projectPath;
    spec.terminal = controller;
    spec.stopSignal = SIGHUP;
    return spec;
}

// The first quote of the replacement closes the word, "'" supplies the literal quote, and the last
// one reopens it: it's becomes 'it'"'"'s'.
std::string shellQuotedPath(std::string_view path) {
    return LoginShell::singleQuoted(path, "'\"'\"'");
}

std::string sanitizedPasteText(std::string_view text, std::size_t maxBytes) {
    std::string clean;
    clean.reserve(text.size());
    bool inBreak = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // By length, not up to a NUL: a NUL is one more control character to drop. A byte
        // that starts no valid character becomes U+FFFD on its own.
        gunichar c = 0;
        std::size_t length = 1;
        if (text[at] != '\0') {
            c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
            // GLib returns -1 for an invalid and -2 for an incomplete sequence. The length stays
            // 1, so the next byte is judged afresh: a final E2 82 gives two U+FFFD.
            if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2))
                c = 0xfffd;
            else
                length = static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
        }
        at += length;

        // This test must precede isControl, which would drop a line feed and join the words around
        // it. "a", CR, LF, TAB, "b" becomes "a b".
        if (isLineBreak(c)) {
            if (!inBreak) clean += ' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (isControl(c) || isBidiOverride(c)) continue;
        char encoded[6];
        clean.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(c, encoded)));
    }
    // The limit applies to the cleaned text, as replacement characters can make it longer than the
    // input. With maxBytes 4, "ab€" has 5 bytes; the cut moves from 4 back to 2, leaving "ab".
    if (clean.size() > maxBytes) {
        std::size_t cut = maxBytes;
        // Back to the first byte of the character that does not fit.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xc0) == 0x80) --cut;
        clean.resize(cut);
    }
    return clean;
}

std::optional<std::string> droppedPathsText(const std::vector<std::string>& paths,
                                            std::size_t maxBytes) {
    std::string text;
    for (const auto& path : paths) {
        if (!isCleanPath(path)) continue;
        const std::string word = shellQuotedPath(path) + " ";
        // Quotes and the trailing space count too. A path that does not fit is passed over, and a
        // later, shorter one may still go in: with maxBytes 10, /a takes 5 bytes, /long needs 8
        // and is left out, /b takes the last 5.
        if (text.size() + word.size() > maxBytes) continue;
        text += word;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

// A normal exit code lies between 0 and 255, so -1 cannot be mistaken for one.
int terminalExitCode(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

namespace {

constexpr TerminalColour byteColour(int red, int green, int blue) {
    // The 16-bit components are the byte repeated (x * 257), which is x / 255 of full.
    return {red / 255.0, green / 255.0, blue / 255.0};
}

}  // namespace

TerminalColour terminalBackground() { return {0.969, 0.969, 0.957}; }

TerminalColour terminalForeground() { return {0.1, 0.1, 0.1}; }

// The position is the ANSI colour number, and a bright colour sits 8 after its normal one: 1 is
// c94f4f, 9 is e06060. The array is static, so the reference stays valid.
const std::array<TerminalColour, 16>& terminalPalette() {
    static constexpr std::array<TerminalColour, 16> palette = {
        byteColour(0x3d, 0x3d, 0x3d), byteColour(0xc9, 0x4f, 0x4f), byteColour(0x5a, 0x9a, 0x5a),
        byteColour(0xb8, 0x9a, 0x3a), byteColour(0x33, 0x66, 0xcc), byteColour(0x8a, 0x5a, 0x9a),
        byteColour(0x4a, 0x8a, 0x8a), byteColour(0xe0, 0xe0, 0xe0), byteColour(0x5d, 0x5d, 0x5d),
        byteColour(0xe0, 0x60, 0x60), byteColour(0x70, 0xb0, 0x70), byteColour(0xd0, 0xb0, 0x50),
        byteColour(0x50, 0x80, 0xe0), byteColour(0xa0, 0x70, 0xb0), byteColour(0x60, 0xa0, 0xa0),
        byteColour(0xf5, 0xf5, 0xf5),
    };
    return palette;
}

}  // namespace vantry
