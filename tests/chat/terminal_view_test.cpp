// The embedded terminal: its decisions as tables, then a real VTE terminal running real
// shells in a window on this test's own X display.
#include "chat/terminal_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vte/vte.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "chat/terminal_keys.h"
#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "terminal/terminal_rules.h"
#include "test_support.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(TerminalRules, ControlAltAndEscapeBelongToTheShellControlShiftToTheApplication) {
    using Owner = TerminalKeyOwner;
    const struct {
        unsigned keyval;
        bool control, shift, alt;
        Owner owner;
    } cases[] = {
        {GDK_KEY_z, true, false, false, Owner::shell},
        {GDK_KEY_r, true, false, false, Owner::shell},
        {GDK_KEY_backslash, true, false, false, Owner::shell},
        {GDK_KEY_q, true, false, false, Owner::shell},
        {GDK_KEY_b, false, false, true, Owner::shell},
        {GDK_KEY_Escape, false, false, false, Owner::shell},
        {GDK_KEY_Z, true, true, false, Owner::application},  // redo
        {GDK_KEY_T, true, true, false, Owner::application},  // advanced mode
        {GDK_KEY_C, true, true, false, Owner::copy},
        {GDK_KEY_V, true, true, false, Owner::paste},
        {GDK_KEY_a, false, false, false, Owner::application},  // plain keys reach VTE anyway
        {GDK_KEY_F10, false, false, false, Owner::application},
        {GDK_KEY_Tab, false, false, false, Owner::application},  // completion, in VTE
        {GDK_KEY_Tab, true, false, false, Owner::leaveForward},
        {GDK_KEY_ISO_Left_Tab, true, true, false, Owner::leaveBackward},
        {GDK_KEY_Tab, true, false, true, Owner::shell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << gdk_keyval_name(c.keyval) << " ctrl=" << c.control
                                        << " shift=" << c.shift << " alt=" << c.alt);
        EXPECT_EQ(terminalKeyOwner(c.keyval, c.control, c.shift, c.alt), c.owner);
    }
}

namespace {

class TerminalViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override { ::setenv("SHELL", "/bin/sh", 1); }

    void TearDown() override { closeView(); }

    // Takes the view down with its window; VTE hangs up its shell.
    void closeView() {
        if (window_) {
            window_->unset_child();
            window_->destroy();
            window_.reset();
        }
        view_.reset();
        test::runMainLoopFor(20ms);
    }

    // A view for the folder, shown in a window, with its shell running and prompting.
    TerminalView& show(const fs::path& folder, bool waitForShell = true) {
        closeView();
        view_ = std::make_unique<TerminalView>(folder.string());
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(640, 400);
        window_->set_child(*view_);
        window_->present();
        if (waitForShell) {
            EXPECT_TRUE(test::runMainLoopUntil(
                [&] { return view_->state() == TerminalView::State::running; }));
            // The first prompt: the shell now reads its line (bash's line editor has set the
            // terminal up), so text sent now is echoed once, not before and again after.
            EXPECT_TRUE(test::runMainLoopUntil([&] {
                return screen().find_first_not_of(" \n") != std::string::npos;
            })) << "no prompt";
        }
        return *view_;
    }

    // Stands in for the user's keyboard.
    void type(const std::string& keys) {
        vte_terminal_feed_child(view_->terminal(), keys.data(), static_cast<gssize>(keys.size()));
    }

    std::string screen() {
        char* text = vte_terminal_get_text(view_->terminal(), nullptr, nullptr, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

    // The shell has printed its prompt: the cursor stands after it. A line editor (bash's)
    // takes the terminal over before it draws the prompt, so from then on pasted text is
    // shown once, by the editor.
    bool waitForPrompt() {
        return test::runMainLoopUntil([&] {
            glong column = 0, row = 0;
            vte_terminal_get_cursor_position(view_->terminal(), &column, &row);
            return column > 0 && !screen().empty();
        });
    }

    static bool waitForFile(const fs::path& file) {
        return test::runMainLoopUntil([&] { return fs::exists(file); });
    }

    static std::string debugLogText() { return test::readFile(DebugLogSink::shared().path()); }

    test::TempDir dir_;
    std::unique_ptr<TerminalView> view_;
    std::unique_ptr<Gtk::Window> window_;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// The folder is VTE's working directory and PWD, so the shell starts there whatever its
// language; a path with a space and a quote needs no typed cd.
TEST_F(TerminalViewTest, TheShellStartsInTheProjectFolder) {
    const fs::path project = dir_ / "my proj's app";
    fs::create_directories(project);
    auto& view = show(project);
    EXPECT_EQ(view.shell(), "/bin/sh");

    type("pwd > ../where.txt; echo \"$PWD\" >> ../where.txt; echo done >> ../where.txt\n");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::readFile(dir_ / "where.txt").find("done") != std::string::npos; }));
    EXPECT_EQ(test::readFile(dir_ / "where.txt"),
              project.string() + "\n" + project.string() + "\ndone\n");
}

// A page's text is pasted onto the command line and runs only if the user presses Return;
// its line ends cannot run a second command, in sh (no bracketed paste) or in bash (whose
// bracketed paste an embedded ESC [201~ would otherwise end early).
TEST_F(TerminalViewTest, InjectedTextArrivesOnceAndRunsNothing) {
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        SCOPED_TRACE(shell);
        ::setenv("SHELL", shell, 1);
        const fs::path project = dir_ / (fs::path(shell).filename().string() + " project");
        fs::create_directories(project);
        auto& view = show(project);
        ASSERT_EQ(view.shell(), shell);
        // Text that arrives before the shell reads its first line is echoed by the terminal
        // and then drawn again by bash's line editor: the user pastes into a shell that
        // shows its prompt.
        ASSERT_TRUE(waitForPrompt()) << screen();

        view.injectText("x\ntouch ../pwned1\n");
        view.injectText("\x1b[201~touch ../pwned2\r");
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return screen().find("touch ../pwned2") != std::string::npos; }));
        EXPECT_EQ(occurrences(screen(), "x touch ../pwned1 [201~touch ../pwned2"), 1u) << screen();

        // The user presses Return: the one line runs (as the unknown command "x"), then a
        // marker shows that the shell has read everything before it.
        type("\n");
        type("touch ../marker-" + fs::path(shell).filename().string() + "\n");
        ASSERT_TRUE(waitForFile(dir_ / ("marker-" + fs::path(shell).filename().string())));
        EXPECT_FALSE(fs::exists(dir_ / "pwned1"));
        EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
    }
}

// Dropped files arrive through the drop target as one quoted word each; the shell reads
// them back as the very paths.
TEST_F(TerminalViewTest, DroppedFilesArePastedAsQuotedPaths) {
    const fs::path project = dir_ / "project";
    const fs::path first = project / "a b.txt";
    const fs::path second = project / "it's.txt";
    test::writeFile(first, "");
    test::writeFile(second, "");
    auto& view = show(project);

    // Only file lists are accepted: a drag of text or a link is not.
    const auto types = view.dropTarget()->get_gtypes();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types.front(), GDK_TYPE_FILE_LIST);

    type("printf '%s\\n' ");
    GFile* files[] = {g_file_new_for_path(first.c_str()), g_file_new_for_path(second.c_str())};
    GdkFileList* list = gdk_file_list_new_from_array(files, 2);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, list);
    gboolean accepted = FALSE;
    g_signal_emit_by_name(view.dropTarget()->gobj(), "drop", &value, 1.0, 1.0, &accepted);
    g_value_unset(&value);
    for (GFile* file : files) g_object_unref(file);
    EXPECT_TRUE(accepted);

    type("> ../dropped.txt; echo done >> ../dropped.txt\n");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::readFile(dir_ / "dropped.txt").find("done") != std::string::npos; }));
    EXPECT_EQ(test::readFile(dir_ / "dropped.txt"),
              first.string() + "\n" + second.string() + "\ndone\n");

    // A drop whose only file has no usable name is refused and pastes nothing.
    EXPECT_FALSE(view.pasteDroppedPaths({(project / "bad\nname").string()}));
}

TEST_F(TerminalViewTest, TheShellsEndIsLoggedWithItsExitCode) {
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"exit 0\n", "[Terminal] Process terminated with exit code: 0\n"},
        {"exit 3\n", "[Terminal] Process terminated with exit code: 3\n"},
        {"kill -KILL $$\n", "[Terminal] Process terminated with exit code: -1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto before = occurrences(debugLogText(), c.line);
        auto& view = show(dir_.path());
        type(c.command);
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return view.state() == TerminalView::State::exited; }));
        EXPECT_EQ(occurrences(debugLogText(), c.line), before + 1);
        // The view stays with its last screen.
        EXPECT_TRUE(view.terminalWidget().get_visible());
    }
}

// The shell is a child like every other: the way out at quit ends it and what it started,
// and so does closing the view, also when they ignore the hang-up and TERM.
TEST_F(TerminalViewTest, TheShellEndsAtQuitAndWithTheView) {
    const fs::path pids = dir_ / "pids";
    const fs::path deafShell = dir_ / "deaf-shell";
    test::writeFile(deafShell, "#!/bin/sh\ntrap '' HUP TERM\necho $$ >> '" + pids.string() +
                                   "'\nsleep 600 &\necho $! >> '" + pids.string() + "'\nwait\n");
    ::chmod(deafShell.c_str(), 0755);
    ::setenv("SHELL", deafShell.c_str(), 1);
    const auto isAlive = [](pid_t pid) {
        const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
        return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) != "Z";
    };
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"quit", [] { ChildProcess::stopEveryChild(200ms); }},
        {"the view closes", [this] { closeView(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(pids);
        show(dir_.path(), false);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return fs::exists(pids) && test::linesOf(test::readFile(pids)).size() == 2; }));
        std::vector<pid_t> started;
        for (const auto& line : test::linesOf(test::readFile(pids)))
            started.push_back(std::stoi(line));
        c.end();
        EXPECT_TRUE(
            test::runMainLoopUntil([&] { return !isAlive(started[0]) && !isAlive(started[1]); }));
        if (view_) {
            EXPECT_TRUE(test::runMainLoopUntil(
                [&] { return view_->state() == TerminalView::State::exited; }));
        }
    }
}

// A folder that is gone would make VTE start the shell in the home folder instead; a
// shell whose interpreter is missing fails in VTE's spawn. Both say so in the pane.
TEST_F(TerminalViewTest, AShellThatCannotStartIsShownInThePane) {
    const fs::path project = dir_ / "project";
    fs::create_directories(project);
    const fs::path brokenShell = dir_ / "broken-shell";
    test::writeFile(brokenShell, "#!/nonexistent/interpreter\n");
    ::chmod(brokenShell.c_str(), 0755);
    const struct {
        const char* name;
        fs::path shell;
        fs::path folder;
    } cases[] = {
        {"the project folder is gone", "/bin/sh", dir_ / "gone"},
        {"the shell cannot be run", brokenShell, project},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("SHELL", c.shell.c_str(), 1);
        auto& view = show(c.folder, false);
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return view.state() == TerminalView::State::failed;
        })) << "state "
            << static_cast<int>(view.state());
        EXPECT_TRUE(view.failureLabel().get_visible());
        EXPECT_FALSE(view.terminalWidget().get_visible());
        const std::string text = view.failureLabel().get_text();
        EXPECT_NE(text.find(c.shell.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.folder.string()), std::string::npos) << text;
        EXPECT_NE(debugLogText().find("[Terminal] Failed to start " + c.shell.string()),
                  std::string::npos);
    }
}

TEST_F(TerminalViewTest, AFocusRequestOutsideAWindowIsDropped) {
    TerminalView loose(dir_.path().string());
    loose.requestFocus();
    test::runMainLoopFor(200ms);  // past the start-up focus step too
    EXPECT_FALSE(gtk_widget_has_focus(GTK_WIDGET(loose.terminal())));
}

// Real key presses through the X server, into an application window whose actions carry
// the application's Control shortcuts.
TEST_F(TerminalViewTest, ControlKeysGoToTheShellWhileTheTerminalHasFocus) {
    auto application =
        Gtk::Application::create("com.vantry.test.terminal", Gio::Application::Flags::NON_UNIQUE);
    application->register_application();

    std::vector<std::string> fired;
    const struct {
        const char* action;
        const char* accel;
        const char* xkey;
        int byte;  // what the shell receives
    } shortcuts[] = {
        {"undo-change", "<Control>z", "ctrl+z", 0x1a},
        {"refresh-preview", "<Control>r", "ctrl+r", 0x12},
        {"toggle-inspect", "<Control>i", "ctrl+i", 0x09},
        {"edit-with-ai", "<Control>k", "ctrl+k", 0x0b},
        {"close-project", "<Control>w", "ctrl+w", 0x17},
        {"toggle-chat", "<Control>backslash", "ctrl+backslash", 0x1c},
    };
    for (const auto& s : shortcuts) {
        const std::string name = s.action;
        application->add_action(name, [&fired, name] { fired.push_back(name); });
        application->set_accels_for_action("app." + name, {s.accel});
    }
    application->add_action("advanced-mode", [&fired] { fired.push_back("advanced-mode"); });
    application->set_accels_for_action("app.advanced-mode", {"<Control><Shift>t"});

    auto window = std::make_unique<Gtk::ApplicationWindow>(application);
    window->set_title("terminal-keys");
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    Gtk::Entry entry;
    TerminalView view(dir_.path().string());
    view.set_vexpand(true);
    box.append(entry);
    box.append(view);
    window->set_child(box);
    window->present();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return view.state() == TerminalView::State::running; }));

    std::string committed;
    g_signal_connect(view.terminal(), "commit",
                     G_CALLBACK(+[](VteTerminal*, char* text, guint size, gpointer out) {
                         static_cast<std::string*>(out)->append(text, size);
                     }),
                     &committed);

    test::XInput input(view.terminalWidget());
    input.focus();
    view.requestFocus();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return window->get_focus() == &view.terminalWidget(); }));

    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.xkey);
        committed.clear();
        input.key(s.xkey);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !committed.empty(); }));
        EXPECT_EQ(committed, std::string(1, static_cast<char>(s.byte)));
    }
    EXPECT_TRUE(fired.empty()) << fired.front();

    // Control+Shift stays the application's, in the terminal too.
    input.key("ctrl+shift+t");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<std::string>{"advanced-mode"});

    // Elsewhere in the window the shortcuts work as before.
    fired.clear();
    entry.grab_focus();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* focus = window->get_focus();
        return focus && (focus == &entry || focus->is_ancestor(entry));
    }));
    input.key("ctrl+r");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<std::string>{"refresh-preview"});

    g_signal_handlers_disconnect_by_data(view.terminal(), &committed);
    window->unset_child();
    window->destroy();
    test::runMainLoopFor(20ms);
}
