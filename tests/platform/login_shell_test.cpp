/*
 * Checks the choice of login shell from $SHELL, then runs real shells to check the process spec
 * built for a command and the quoting of text. ShellVariable sets $SHELL for one pass of a loop
 * and puts the old value back, so one case does not leak into the next. The tools and shells made
 * for the tests are small files in a temporary folder.
 */
#include "platform/login_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "test_support.h"

namespace vantry {
namespace {

// Sets $SHELL for one scope.
class ShellVariable {
  public:
    explicit ShellVariable(const std::string& value) {
        // Copied because the setenv below may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("SHELL")) old_ = old;
        ::setenv("SHELL", value.c_str(), 1);
    }
    ~ShellVariable() {
        if (old_)
            ::setenv("SHELL", old_->c_str(), 1);
        else
            ::unsetenv("SHELL");
    }

  private:
    // Empty means $SHELL was not set, and the destructor then unsets it instead of setting an
    // empty value.
    std::optional<std::string> old_;
};

bool executable(const char* file) { return ::access(file, X_OK) == 0; }

void writeExecutable(const std::filesystem::path& file, const std::string& text) {
    test::writeFile(file, text);
    ::chmod(file.c_str(), 0755);
}

TEST(LoginShellTest, PathIsTheUsersPosixShellElseAFallback) {
    test::TempDir temp;
    // This stub can be executed, so only its name can rule it out, while the bash stub next to it
    // lacks the execute bit.
    writeExecutable(temp / "fish", "#!/bin/sh\n");
    test::writeFile(temp / "bash", "not executable");
    const std::string fallback = executable("/bin/zsh")    ? "/bin/zsh"
                                 : executable("/bin/bash") ? "/bin/bash"
                                                           : "/bin/sh";
    const std::pair<std::string, std::string> cases[] = {
        {"/bin/sh", "/bin/sh"},
        {"/no/such/shell", fallback},
        {"", fallback},
        {"bash", fallback},  // not a path
        {(temp / "bash").string(), fallback},
        {(temp / "fish").string(), fallback},  // takes no POSIX command lines
    };
    for (const auto& [shell, expected] : cases) {
        SCOPED_TRACE(shell);
        ShellVariable variable(shell);
        EXPECT_EQ(LoginShell::path(), expected);
    }
}

TEST(LoginShellTest, CallersPathReachesTheCommandThroughALoginShell) {
    test::TempDir temp;
    // A folder name that would run a command if it were ever expanded by the shell.
    const auto bin = temp / "bin 'q' $(touch pwned) `touch pwned`";
    writeExecutable(bin / "vantry-stub-tool", "#!/bin/sh\necho stub ran\n");
    std::filesystem::create_directories(temp / "work");
    const std::string path = bin.string() + ":" + std::getenv("PATH");

    for (const char* shell : {"/bin/bash", "/bin/sh", "/bin/zsh"}) {
        if (!executable(shell)) continue;
        SCOPED_TRACE(shell);
        ShellVariable variable(shell);
        // Each part of the command shows one thing: the stub is found through the caller's PATH
        // even after a login shell's startup files, pwd gives the working folder, and the echo
        // gives an extra variable.
        const auto spec = LoginShell::commandSpec(
            "vantry-stub-tool; pwd; echo \"$VANTRY_EXTRA\"", (temp / "work").string(),
            {{"PATH", path}, {"VANTRY_EXTRA", "extra value"}});
        EXPECT_EQ(spec.executable, shell);
        EXPECT_EQ(spec.arguments.at(0), "-l");
        const auto result = runProcess(spec);
        ASSERT_FALSE(result.launchError) << *result.launchError;
        EXPECT_TRUE(result.exit.success()) << result.standardError;
        // Searched for rather than compared whole, because the startup files of a login shell may
        // print text of their own.
        EXPECT_NE(
            result.standardOutput.find("stub ran\n" + (temp / "work").string() + "\nextra value\n"),
            std::string::npos)
            << result.standardOutput << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(temp / "work" / "pwned"));
    }
}

TEST(LoginShellTest, QuoteKeepsTextLiteral) {
    test::TempDir temp;
    for (const std::string text : {"plain", "it's", "$HOME `x` $(y) \"z\" \\", "''", ""}) {
        SCOPED_TRACE(text);
        ProcessSpec spec;
        spec.executable = "/bin/sh";
        // printf %s adds no newline and joins split words without their spaces, so text that
        // quoting failed to hold together comes out changed.
        spec.arguments = {"-c", "printf %s " + LoginShell::quote(text)};
        EXPECT_EQ(runProcess(spec).standardOutput, text);
    }
}

}  // namespace
}  // namespace vantry
