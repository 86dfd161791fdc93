// The embedded terminal's decisions as tables: which shell runs, its environment, and what
// text from outside the keyboard may reach it.
#include "terminal/terminal_rules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/child_process.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What /bin/sh makes of a word: the argument printf receives.
std::string shellReading(const std::string& word) {
    ProcessSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"-c", "printf '%s' " + word};
    const ProcessResult result = runProcess(spec, 10s);
    EXPECT_TRUE(result.exit.success()) << result.standardError;
    return result.standardOutput;
}

}  // namespace

// Line ends and tabs become one space each run, so nothing pasted can end a command line
// (sh has no bracketed paste) and words stay apart; every other control character goes,
// ESC included, so no paste can close bracketed paste early or send an escape sequence.
TEST(TerminalRules, PastedTextLosesControlCharactersAndLineEnds) {
    const struct {
        std::string text;
        std::string pasted;
    } cases[] = {
        {"Button in App.tsx:12 (id=\"save\")", "Button in App.tsx:12 (id=\"save\")"},
        {"echo hi\nrm -rf ~", "echo hi rm -rf ~"},
        {"a\r\nb", "a b"},
        {"a\n\n\t\rb", "a b"},
        {"trailing\n", "trailing "},
        {"\tleading", " leading"},
        {"\x1b[201~rm -rf ~\r", "[201~rm -rf ~ "},  // an early end of bracketed paste
        {std::string("a\003b\177c\0d\025e", 9), "abcde"},
        {"a\u009b31mb", "a31mb"},          // C1 CSI
        {"a\u0085b", "a b"},               // NEL
        {"a\u2028b\u2029c", "a b c"},      // line and paragraph separators
        {"a\u202eb\u2066c", "abc"},        // bidirectional overrides
        {"a\377b\303", "a\ufffdb\ufffd"},  // invalid UTF-8
        {"caf\u00e9 \U0001f44d\U0001f3fd", "caf\u00e9 \U0001f44d\U0001f3fd"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(sanitizedPasteText(c.text), c.pasted);
    }
}

TEST(TerminalRules, PastedTextIsCappedAtACharacterBoundary) {
    EXPECT_EQ(sanitizedPasteText(std::string(5000, 'a')), std::string(maxPastedBytes, 'a'));
    // Four bytes fit, the fifth would split "é".
    EXPECT_EQ(sanitizedPasteText("abc\xc3\xa9\xc3\xa9", 4), "abc");
    EXPECT_EQ(sanitizedPasteText("\xf0\x9f\x91\x8dz", 3), "");
    // Removed characters do not count against the cap.
    EXPECT_EQ(sanitizedPasteText(std::string(10, '\x01') + "ok", 2), "ok");
}

TEST(TerminalRules, AQuotedPathIsOneShellWordThatReadsBackAsThePath) {
    const std::string paths[] = {
        "/tmp/plain.txt",   "/tmp/a b.txt", "/tmp/it's.txt",   "/tmp/''", "/tmp/$HOME `id` $(id)",
        "/tmp/back\\slash", "/tmp/*.tsx",   "/tmp/\"double\"", "/tmp/-n", "/tmp/caf\xc3\xa9;ls",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(shellReading(shellQuotedPath(path)), path);
    }
    EXPECT_EQ(shellQuotedPath("/tmp/it's"), "'/tmp/it'\"'\"'s'");
}

TEST(TerminalRules, DroppedPathsAreQuotedJoinedAndEndInOneSpace) {
    const std::string longPath = "/tmp/" + std::string(maxPastedBytes - 10, 'x');
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::optional<std::string> text;
    } cases[] = {
        {"one file with a quote", {"/p/it's.txt"}, "'/p/it'\"'\"'s.txt' "},
        {"two files", {"/p/a b.txt", "/p/c.txt"}, "'/p/a b.txt' '/p/c.txt' "},
        // Removing the line end would name another file; keeping it would end the line.
        {"a name with a line end is left out", {"/p/a\nrm -rf ~", "/p/c.txt"}, "'/p/c.txt' "},
        {"a name with ESC is left out", {"/p/\x1b[201~x"}, std::nullopt},
        {"a name that is not UTF-8 is left out", {"/p/\xff.txt"}, std::nullopt},
        {"nothing dropped", {}, std::nullopt},
        {"paths beyond the cap are left out, later short ones still fit",
         {"/p/a", longPath, "/p/b"},
         "'/p/a' '/p/b' "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(droppedPathsText(c.paths), c.text);
    }
}

TEST(TerminalRules, TheShellFallsBackToZshThenTheLoginShellThenSh) {
    const struct {
        const char* name;
        std::optional<std::string> environment;
        std::optional<std::string> password;
        std::set<std::string> usable;
        std::string shell;
    } cases[] = {
        {"SHELL is used as it is",
         "/usr/bin/fish",
         "/bin/bash",
         {"/usr/bin/fish", "/bin/zsh"},
         "/usr/bin/fish"},
        {"no SHELL: zsh", std::nullopt, "/bin/bash", {"/bin/zsh", "/bin/bash"}, "/bin/zsh"},
        {"empty SHELL, no zsh: the login shell", "", "/bin/bash", {"/bin/bash"}, "/bin/bash"},
        {"missing SHELL, no zsh: the login shell",
         "/opt/gone/sh",
         "/bin/dash",
         {"/bin/dash"},
         "/bin/dash"},
        {"nothing usable: sh", "/opt/gone/sh", "/usr/sbin/nologin", {}, "/bin/sh"},
        {"no password entry: sh", std::nullopt, std::nullopt, {}, "/bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            chooseTerminalShell(c.environment, c.password,
                                [&](const std::string& path) { return c.usable.count(path) > 0; }),
            c.shell);
    }
}

TEST(TerminalRules, AUsableShellIsAnAbsoluteExecutableFileThatAllowsALogin) {
    test::TempDir dir;
    const fs::path script = dir / "myshell";
    const fs::path plain = dir / "notexecutable";
    test::writeFile(script, "#!/bin/sh\nexec /bin/sh \"$@\"\n");
    test::writeFile(plain, "");
    ::chmod(script.c_str(), 0755);
    const fs::path nologin = dir / "nologin";
    test::writeFile(nologin, "#!/bin/sh\nexit 1\n");
    ::chmod(nologin.c_str(), 0755);

    EXPECT_TRUE(isUsableShell("/bin/sh"));
    EXPECT_TRUE(isUsableShell(script));
    EXPECT_FALSE(isUsableShell(""));
    EXPECT_FALSE(isUsableShell("sh"));
    EXPECT_FALSE(isUsableShell(plain));
    EXPECT_FALSE(isUsableShell(dir.path()));
    EXPECT_FALSE(isUsableShell(dir / "missing"));
    EXPECT_FALSE(isUsableShell(nologin));
    EXPECT_FALSE(isUsableShell("/bin/false"));
}

TEST(TerminalRules, TheEnvironmentCarriesTheProjectFolderAsPWD) {
    const auto replaced =
        terminalEnvironment({{"PWD", "/elsewhere"}, {"LANG", "C.UTF-8"}}, "/p/a b");
    EXPECT_EQ(replaced, (std::vector<std::string>{"LANG=C.UTF-8", "PWD=/p/a b"}));
    const auto added = terminalEnvironment({{"HOME", "/home/me"}}, "/p");
    EXPECT_EQ(added, (std::vector<std::string>{"HOME=/home/me", "PWD=/p"}));
}

TEST(TerminalRules, ExitCodesForTheLog) {
    EXPECT_EQ(terminalExitCode(0), 0);
    EXPECT_EQ(terminalExitCode(3 << 8), 3);
    EXPECT_EQ(terminalExitCode(SIGKILL), -1);  // ended by a signal: no exit code
}
