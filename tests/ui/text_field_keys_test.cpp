// The editing keys of a text field, pressed for real (xdotool) in the application's own
// window with the menu's own shortcuts, while the open project has a checkpoint to go back
// to: Control+Z in the chat input and in the address bar undoes the typing and leaves the
// project's files alone; outside a text field it is "Undo Change". The menu's other
// shortcuts reach the menu while a field has the keyboard.
#include "widgets/text_field_keys.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agent/checkpoint_manager.h"
#include "app/main_window.h"
#include "app/vantry_app.h"
#include "canvas/canvas_view.h"
#include "chat/chat_panel.h"
#include "chat/mention_text_view.h"
#include "fixture_project.h"
#include "preview/canvas_state.h"
#include "registered_app.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Screen = AppState::Screen;

namespace {

class TextFieldKeysTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = &test::registeredApp(); }

    // Counts the activations of the application's actions, however they were reached.
    void countActivations(std::map<std::string, int>& counts) {
        for (const auto& name : app_->list_actions()) {
            auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(app_->lookup_action(name));
            ASSERT_TRUE(action) << name;
            const std::string key = name;
            action->signal_activate().connect(
                [&counts, key](const Glib::VariantBase&) { ++counts[key]; });
        }
    }

    // The widget is on screen and has the keyboard.
    static bool focused(Gtk::Widget& widget) {
        auto* focus = app_->mainWindow()->get_focus();
        return widget.get_mapped() && focus && (focus == &widget || focus->is_ancestor(widget));
    }

    static VantryApp* app_;
};

VantryApp* TextFieldKeysTest::app_ = nullptr;

}  // namespace

TEST(TextFieldKeysRules, TheFieldKeepsUndoRedoSelectAllAndTheClipboardKeys) {
    const auto control = Gdk::ModifierType::CONTROL_MASK;
    const auto shift = Gdk::ModifierType::SHIFT_MASK;
    const auto caps = Gdk::ModifierType::LOCK_MASK;
    const struct {
        guint keyval;
        Gdk::ModifierType state;
        bool kept;
    } cases[] = {
        {GDK_KEY_z, control, true},
        {GDK_KEY_Z, control | shift, true},
        {GDK_KEY_a, control, true},
        {GDK_KEY_c, control, true},
        {GDK_KEY_x, control, true},
        {GDK_KEY_v, control, true},
        {GDK_KEY_Z, control | caps, true},
        {GDK_KEY_z, Gdk::ModifierType(0), false},
        {GDK_KEY_A, control | shift, false},
        {GDK_KEY_z, control | Gdk::ModifierType::ALT_MASK, false},
        {GDK_KEY_o, control, false},
        {GDK_KEY_w, control, false},
        {GDK_KEY_q, control, false},
        {GDK_KEY_k, control, false},
        {GDK_KEY_r, control, false},
        {GDK_KEY_i, control, false},
        {GDK_KEY_backslash, control, false},
        {GDK_KEY_T, control | shift, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFieldKeys::isEditingKey(c.keyval, c.state), c.kept)
            << gdk_keyval_name(c.keyval) << " " << static_cast<int>(c.state);
    }
}

TEST_F(TextFieldKeysTest, AFocusedFieldKeepsItsEditingKeysAndTheMenuKeepsTheRest) {
    AppState& state = *app_->appState();
    MainWindow& window = *app_->mainWindow();
    test::TempDir dir;
    const fs::path project = dir / "site";
    const fs::path appFile = project / "src" / "App.jsx";
    const std::string first = "export default 'first';\n";
    const std::string second = "export default 'second';\n";
    test::writeStandInApp(project, test::freeLoopbackPort(), first);

    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 60s));
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr);
    const auto checkpoints = state.checkpointManager();
    ASSERT_TRUE(checkpoints);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return checkpoints->checkpoints().size() == 1; }));
    // An edit after the first checkpoint, captured: "Undo Change" would put the first text
    // back on disk.
    test::writeFile(appFile, second);
    bool captured = false;
    checkpoints->captureCheckpoint("Before: second", [&] { captured = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return captured; }));
    ASSERT_EQ(checkpoints->currentIndex(), 1);

    std::map<std::string, int> activations;
    countActivations(activations);
    test::XInput input(window);
    input.focus();

    // The chat input and the address bar, each with the text it holds.
    input.key("ctrl+backslash");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return canvas->chatColumn().get_child_revealed() && canvas->chatPanel() &&
               canvas->chatPanel()->mentionField().fieldHasFocus();
    }));
    ChatPanel& chat = *canvas->chatPanel();

    URLBar& bar = canvas->toolbar().urlBar();
    const struct {
        const char* name;
        Gtk::Widget& field;
        std::function<std::string()> text;
    } fields[] = {
        {"chat input", chat.mentionField(), [&] { return chat.inputText(); }},
        {"address bar", bar.field(), [&] { return bar.editedURL(); }},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        f.field.grab_focus();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return focused(f.field); }));
        const std::string before = f.text();
        input.type("typed");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return f.text() == before + "typed"; }))
            << f.text();

        input.key("ctrl+z");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return f.text() == before; }))
            << "the typing was not undone: " << f.text();
        input.key("ctrl+shift+z");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return f.text() == before + "typed"; }))
            << "the typing was not redone: " << f.text();
        input.keys({"ctrl+a", "ctrl+x"});
        EXPECT_TRUE(test::runMainLoopUntil([&] { return f.text().empty(); }));
        input.key("ctrl+v");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return f.text() == before + "typed"; }));
        input.key("ctrl+c");
        // Each key has been handled once key() returns: the counts below are final.

        EXPECT_EQ(test::readFile(appFile), second) << "the project's file was rewritten";
        EXPECT_EQ(checkpoints->currentIndex(), 1);
        EXPECT_EQ(activations["undo-change"], 0);
        EXPECT_EQ(activations["redo-change"], 0);
    }

    // Outside a text field Control+Z and Control+Shift+Z are "Undo Change" and "Redo Change".
    canvas->toolbar().refreshButton().grab_focus();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return focused(canvas->toolbar().refreshButton()); }));
    input.key("ctrl+z");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::readFile(appFile) == first; }));
    EXPECT_EQ(activations["undo-change"], 1);
    input.key("ctrl+shift+z");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::readFile(appFile) == second; }));
    EXPECT_EQ(activations["redo-change"], 1);

    // The menu's other shortcuts, pressed while the address bar has the keyboard (each
    // switch twice, so the screen ends as it began). Close Project goes last.
    const struct {
        const char* keys;
        const char* action;
    } shortcuts[] = {
        {"ctrl+r", "refresh-preview"},
        {"ctrl+i", "toggle-inspect"},
        {"ctrl+i", "toggle-inspect"},
        {"ctrl+k", "edit-with-ai"},
        {"ctrl+k", "edit-with-ai"},
        {"ctrl+backslash", "toggle-chat"},
        {"ctrl+backslash", "toggle-chat"},
        {"ctrl+shift+t", "advanced-mode"},
        {"ctrl+shift+t", "advanced-mode"},
        {"ctrl+o", "open-project"},
        {"ctrl+q", "quit"},
        {"ctrl+w", "close-project"},
    };
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.keys);
        // Whatever the last shortcut moved (a terminal, a panel taking the keyboard) has
        // settled before the field takes it back.
        test::runMainLoopFor(400ms);
        input.focus();  // back from the folder panel too
        bar.field().grab_focus();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return focused(bar.field()); }));
        const int before = activations[s.action];
        input.key(s.keys);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return activations[s.action] == before + 1; }))
            << s.action << " was not reached";
        if (std::string(s.action) == "open-project") {
            // The folder panel opened; it is cancelled.
            Gtk::FileChooserDialog* panel = nullptr;
            ASSERT_TRUE(test::runMainLoopUntil([&] {
                for (auto* shown : Gtk::Window::list_toplevels()) {
                    panel = dynamic_cast<Gtk::FileChooserDialog*>(shown);
                    if (panel && panel->get_visible()) return true;
                }
                return false;
            }));
            panel->response(Gtk::ResponseType::CANCEL);
        }
    }
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state.currentScreen() == Screen::open; }));
    EXPECT_FALSE(state.advancedMode());
    EXPECT_EQ(activations["undo-change"], 1);
}

// A window destroyed before its keys go has taken their controller with it: they let it be.
TEST_F(TextFieldKeysTest, AWindowDestroyedBeforeItsKeysLeavesThemNothingToTakeOff) {
    test::ToolkitCriticals criticals;
    {
        Gtk::Window window;
        TextFieldKeys keys(window);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return window.get_realized(); }));
        window.destroy();
    }
    EXPECT_EQ(criticals.heard(), std::vector<std::string>{});
}
