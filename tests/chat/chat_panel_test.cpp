#include "chat/chat_panel.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <vte/vte.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_message_view.h"
#include "chat/mention_popover.h"
#include "chat/mention_text_view.h"
#include "chat/terminal_view.h"
#include "fixture_project.h"
#include "project/project_file_index.h"
#include "screenshot.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/session_state.h"
#include "widgets/palette.h"
#include "widgets/scale_fade_transition.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 30s;

class ChatPanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The toolkit's own input method: Control+Shift+U starts a composition of a character
        // by its hexadecimal code, which Return (or a blank) commits, as IBus composes CJK text.
        ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
        test::startToolkit();
    }

    void SetUp() override {
        test::runMainLoopFor(1ms);  // this thread is the main thread
        Palette::installCanvasStyles(Gdk::Display::get_default());
        SessionState::shared().clearSession();
        test::runMainLoopFor(10ms);
        test::writeFile(project / "src" / "App.tsx", "export default function App() {}\n");
        test::writeFile(project / "src" / "components" / "Button.tsx",
                        "export const Button = 1;\n");
        test::writeFile(project / "README.md", "# demo\n");
    }

    void TearDown() override {
        if (panel) window.unset_child();
        panel = nullptr;
        window.hide();
        SessionState::shared().clearSession();
        test::runMainLoopFor(10ms);
    }

    // The panel in a window of the canvas column's width.
    ChatPanel& showPanel(std::shared_ptr<AgentBridge> bridge,
                         std::shared_ptr<CheckpointManager> manager, fs::path folder = {}) {
        if (folder.empty()) folder = project.path();
        panel = Gtk::make_managed<ChatPanel>(
            appState, std::move(bridge), std::move(manager), folder.string(), [this] { ++closes; },
            [this] { ++contextClears; });
        window.set_title(title);
        window.set_default_size(340, 640);
        window.set_child(*panel);
        window.present();
        EXPECT_TRUE(
            test::runMainLoopUntil([&] { return panel->get_mapped() && panel->get_width() > 0; }));
        return *panel;
    }

    // The fixture bridge script under the real node, as the agent bridge's own tests run it:
    // it records each request in the project's requests.jsonl and plays replies.json.
    std::shared_ptr<AgentBridge> startFakeBridge(const json& replies) {
        test::writeFile(project / "replies.json", replies.dump());
        auto bridge =
            AgentBridge::create("sk-ant-test-key", test::standInBridgeOptions(tools.path()));
        bridge->start(project.path().string());
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                const auto& log = bridge->activityLog();
                return !log.empty() && log.back().ends_with("Agent started");
            },
            kDeadline));
        return bridge;
    }

    bool inputHasFocus() { return panel->mentionField().fieldHasFocus(); }

    // What the user does in the field: an edit the field reports to the panel.
    void typeIntoField(const std::string& text) { panel->mentionField().set_text(text); }

    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    const std::string title = "Vantry Chat Panel Test";
    test::TempDir project;
    test::TempDir tools;
    AppState appState;
    Gtk::Window window;
    ChatPanel* panel = nullptr;
    int closes = 0;
    int contextClears = 0;
};

}  // namespace

// The main road: a typed prompt is checkpointed first, then sent to the agent; the
// conversation shows the prompt, "Thinking..." while the agent works, and its reply as
// plain text, never read as markup.
TEST_F(ChatPanelTest, SendCapturesACheckpointThenAsksTheAgentAndShowsTheReplyVerbatim) {
    const std::string reply = "<b>x</b> & <i>50%</i> *done* \\n _under_";
    auto bridge = startFakeBridge(json::array({json::array({
        {{"line", {{"type", "status"}, {"result", "Reading files"}}}},
        {{"line", {{"type", "assistant"}, {"content", reply}, {"toolName", "Edit"}}}},
        {{"line", {{"type", "complete"}, {"success", true}, {"result", "Done"}}}},
    })}));
    auto manager = CheckpointManager::create(project.path().string());
    manager->scanTrackedFiles();
    auto& chat = showPanel(bridge, manager);

    // In order: the checkpoint, then the request; and the thinking row's appearances.
    std::vector<std::string> events;
    manager->signalChanged().connect(
        [&] { events.push_back("checkpoint " + std::to_string(manager->checkpoints().size())); });
    std::size_t seenMessages = 0;
    bridge->signalChanged().connect([&] {
        if (bridge->chatMessages().size() == seenMessages) return;
        seenMessages = bridge->chatMessages().size();
        if (seenMessages == 1) events.push_back("edit");
    });
    std::vector<bool> thinking;
    chat.thinkingRow().property_visible().signal_changed().connect(
        [&] { thinking.push_back(chat.thinkingRow().get_visible()); });

    EXPECT_FALSE(chat.sendButton().get_sensitive());
    const std::string prompt = "Make the header blue, and keep the logo where it is now";
    typeIntoField(prompt);
    EXPECT_EQ(chat.inputText(), prompt);
    EXPECT_TRUE(chat.sendButton().get_sensitive());
    EXPECT_TRUE(chat.sendButton().has_css_class("vantry-send-ready"));

    click(chat.sendButton());
    // The field is empty at once, before the capture has run.
    EXPECT_EQ(chat.inputText(), "");
    EXPECT_EQ(chat.mentionField().get_text().raw(), "");
    EXPECT_TRUE(manager->checkpoints().empty());

    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return bridge->chatMessages().size() == 3; }, kDeadline));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bridge->isProcessing(); }, kDeadline));
    EXPECT_EQ(events, (std::vector<std::string>{"checkpoint 1", "edit"}));
    ASSERT_EQ(manager->checkpoints().size(), 1u);
    EXPECT_EQ(manager->checkpoints()[0].description, "Before: Make the header blue, and keep...");
    EXPECT_FALSE(manager->checkpoints()[0].fileSnapshots.empty());
    const auto requests = test::linesOf(test::readFile(project / "requests.jsonl"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::parse(requests[0])["prompt"], prompt);
    EXPECT_EQ(thinking, (std::vector<bool>{true, false}));

    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.messageViews().size() == 3; }));
    auto& userView = *chat.messageViews()[0];
    auto& replyView = *chat.messageViews()[1];
    EXPECT_EQ(userView.text().raw(), prompt);
    EXPECT_EQ(userView.role(), ChatMessage::MessageRole::user);
    // Shown character for character: Pango was given the text, not markup.
    ASSERT_EQ(replyView.textLayouts().size(), 1u);
    EXPECT_EQ(pango_layout_get_attributes(replyView.textLayouts()[0]->gobj()), nullptr);
    EXPECT_EQ(std::string(pango_layout_get_text(replyView.textLayouts()[0]->gobj())), reply);
    EXPECT_EQ(replyView.toolName(), Glib::ustring("Edit"));
    EXPECT_EQ(chat.messageViews()[2]->toolName(), std::nullopt);

    // The agent has finished: the field takes the keyboard again shortly after.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return inputHasFocus(); }));

    // The user's bubble keeps to the right edge, the agent's to the left, each with its
    // 12-point inset and at least 40 points free on the other side.
    double x = 0;
    double y = 0;
    const int panelWidth = chat.get_width();
    // (Measured on the bubbles' columns: the bubble and the tool line under it.)
    ASSERT_TRUE(test::waitUntilLaidOut(userView));
    ASSERT_TRUE(test::waitUntilLaidOut(replyView));
    const auto userColumn = userView.columnBounds();
    const auto replyColumn = replyView.columnBounds();
    ASSERT_TRUE(userView.translate_coordinates(chat, userColumn.get_x(), 0, x, y));
    EXPECT_NEAR(x + userColumn.get_width(), panelWidth - 12, 1.0);
    EXPECT_GE(x, 12 + 40 - 1.0);
    ASSERT_TRUE(replyView.translate_coordinates(chat, replyColumn.get_x(), 0, x, y));
    EXPECT_NEAR(x, 12, 1.0);
    EXPECT_LE(x + replyColumn.get_width(), panelWidth - 12 - 40 + 1.0);

    typeIntoField("Next: @");
    test::runMainLoopFor(400ms);
    test::saveScreenshot(chat, test::artifactsFolder() / "chat_panel_conversation.png");
}

// Without the app's bridge and manager the panel makes idle ones: the checkpoint goes to
// its own empty history and the bridge, having no project, records an error and no message.
TEST_F(ChatPanelTest, WithoutServicesASendGoesToTheIdleBridgeAndManager) {
    auto& chat = showPanel(nullptr, nullptr);
    ASSERT_TRUE(chat.agentBridge());
    ASSERT_TRUE(chat.checkpointManager());

    // Return with an empty field does nothing.
    EXPECT_TRUE(chat.mentionField().handleCommand(MentionTextView::Command::insertNewline));
    test::runMainLoopFor(50ms);
    EXPECT_TRUE(chat.checkpointManager()->checkpoints().empty());

    typeIntoField("   ");
    EXPECT_TRUE(chat.sendButton().get_sensitive());
    EXPECT_TRUE(chat.mentionField().handleCommand(MentionTextView::Command::insertNewline));
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return chat.agentBridge()->lastError().has_value(); }));
    EXPECT_EQ(*chat.agentBridge()->lastError(), "No project loaded");
    EXPECT_TRUE(chat.agentBridge()->chatMessages().empty());
    ASSERT_EQ(chat.checkpointManager()->checkpoints().size(), 1u);
    EXPECT_EQ(chat.checkpointManager()->checkpoints()[0].description, "Before:    ...");
    EXPECT_TRUE(chat.messageViews().empty());
}

// Real keys: "@but" offers Button.tsx first; text that reaches the input while the list is
// open survives the pick; Return inserts the mention; Escape closes the list, then the panel.
TEST_F(ChatPanelTest, TypingAMentionOffersFilesAndReturnInsertsIt) {
    auto& chat = showPanel(nullptr, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.fileIndex()->files().size() == 3; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return inputHasFocus(); }));

    test::XInput input(chat.mentionField());
    input.focus();
    input.type("@but");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionQuery() == "but"; }));
    EXPECT_TRUE(chat.showMentionPopover());
    ASSERT_FALSE(chat.mentionPopover().files().empty());
    EXPECT_EQ(chat.mentionPopover().files()[0].relativePath, "src/components/Button.tsx");
    EXPECT_EQ(chat.mentionSelectedIndex(), 0);

    // A drop lands in the input while the list is open.
    chat.appendDroppedPaths({"/tmp/shot one.png"});
    EXPECT_EQ(chat.inputText(), "@but \"/tmp/shot one.png\"");
    EXPECT_TRUE(chat.showMentionPopover());

    input.key("Return");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !chat.showMentionPopover(); }));
    EXPECT_EQ(chat.inputText(), "@src/components/Button.tsx \"/tmp/shot one.png\"");
    EXPECT_EQ(chat.mentionField().get_text().raw(), chat.inputText());
    EXPECT_FALSE(chat.mentionField().mentionTriggerIndex());
    // The insertion point follows the inserted mention, before the text that arrived.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return chat.mentionField().get_position() ==
               static_cast<int>(std::string("@src/components/Button.tsx ").size());
    }));

    // A new mention at the end; the arrows move the highlight; Escape closes the list only.
    input.key("End");
    input.type(" @");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.showMentionPopover(); }));
    EXPECT_EQ(chat.mentionPopover().files().size(), 3u);
    input.keys({"Down", "Down", "Down", "Up"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionSelectedIndex() == 1; }));
    input.key("Escape");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !chat.showMentionPopover(); }));
    EXPECT_EQ(closes, 0);
    input.key("Escape");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return closes == 1; }));
    // The prompt was never sent: Return with the list open picks, it does not submit.
    EXPECT_TRUE(chat.checkpointManager()->checkpoints().empty());
}

// Keys the input method takes are its own: Return that commits a composition, and Escape
// that cancels one, reach neither the send nor the mention list. Real keys, through the
// toolkit's own input method.
TEST_F(ChatPanelTest, KeysThatComposeTextNeitherSendNorPickAMention) {
    auto& chat = showPanel(nullptr, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.fileIndex()->files().size() == 3; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return inputHasFocus(); }));
    test::XInput input(chat.mentionField());
    input.focus();
    // Each call returns once the window has taken its keys in.
    auto compose = [&](const char* code, const char* end) {
        input.key("ctrl+shift+u");
        input.type(code);
        input.key(end);
    };

    input.type("caf");
    compose("e9", "Return");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.inputText() == "caf\u00e9"; }))
        << chat.inputText();
    EXPECT_TRUE(chat.checkpointManager()->checkpoints().empty()) << "the composition sent it";

    // With the mention list open: the committed character joins the query, no file is
    // picked, and an Escape that cancels a composition leaves the list open.
    input.type(" @");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.showMentionPopover(); }));
    compose("e9", "Return");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionQuery() == "\u00e9"; }));
    EXPECT_EQ(chat.inputText(), "caf\u00e9 @\u00e9");
    compose("e8", "Escape");
    EXPECT_TRUE(chat.showMentionPopover());
    EXPECT_EQ(chat.inputText(), "caf\u00e9 @\u00e9");

    // Keys the input method leaves alone work as before.
    input.keys({"Escape", "Return"});
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return chat.checkpointManager()->checkpoints().size() == 1; }));
    EXPECT_EQ(chat.checkpointManager()->checkpoints()[0].description,
              "Before: caf\u00e9 @\u00e9...");
    EXPECT_EQ(chat.inputText(), "");
}

// The mention list appears with a fade and a scale from 0.95 about its lower left corner,
// which stays put while the list grows to its full size, and goes the same way. Each painted
// frame is checked against the transition's own progress at that frame, so a loaded machine
// that paints few frames (or none between the first and the last) tests the same thing.
TEST_F(ChatPanelTest, TheMentionListScalesFromItsLowerLeftCorner) {
    auto& chat = showPanel(nullptr, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.fileIndex()->files().size() == 3; }));
    Gtk::Widget& list = chat.mentionPopover();
    const auto& transition = chat.mentionPopoverTransition();
    struct Frame {
        graphene_rect_t bounds;
        double value;  // the transition's progress when the frame was painted
    };
    std::vector<Frame> frames;
    // At the paint, the bounds are those of the layout drawn with that progress.
    auto clock = chat.get_frame_clock();
    ASSERT_TRUE(clock);
    auto painted = clock->signal_paint().connect([&] {
        graphene_rect_t bounds;
        if (list.get_mapped() && list.get_width() > 0 &&
            gtk_widget_compute_bounds(list.gobj(), GTK_WIDGET(chat.gobj()), &bounds))
            frames.push_back({bounds, transition.value()});
    });
    const auto scaledAsItsProgressSays = [&](const graphene_rect_t& shown) {
        for (const auto& frame : frames) {
            const double scale = 0.95 + 0.05 * frame.value;
            EXPECT_NEAR(frame.bounds.size.width, scale * shown.size.width, 1.0) << frame.value;
            EXPECT_NEAR(frame.bounds.size.height, scale * shown.size.height, 1.0) << frame.value;
            EXPECT_NEAR(frame.bounds.origin.x, shown.origin.x, 0.5) << "the leading edge stays";
            EXPECT_NEAR(frame.bounds.origin.y + frame.bounds.size.height,
                        shown.origin.y + shown.size.height, 0.5)
                << "the bottom edge stays";
        }
    };

    typeIntoField("@");
    ASSERT_TRUE(chat.showMentionPopover());
    EXPECT_EQ(list.get_opacity(), 0.0) << "it fades in from clear";
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return transition.value() == 1.0 && !frames.empty() && frames.back().value == 1.0;
    }));
    EXPECT_EQ(list.get_opacity(), 1.0);
    const graphene_rect_t shown = frames.back().bounds;
    // (Its bounds are its drawn box, a little inside its allocation.)
    EXPECT_NEAR(shown.size.width, MentionPopover::width, 2.0);
    scaledAsItsProgressSays(shown);

    frames.clear();
    typeIntoField("");
    EXPECT_FALSE(chat.showMentionPopover());
    EXPECT_FALSE(chat.mentionPopoverTransition().get_can_target())
        << "a fading list takes no clicks";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list.get_mapped(); }));
    painted.disconnect();
    EXPECT_EQ(list.get_opacity(), 0.0);
    EXPECT_EQ(transition.value(), 0.0);
    scaledAsItsProgressSays(shown);
}

TEST_F(ChatPanelTest, AnElementDescriptionJoinsTheInputOrGoesToTheTerminal) {
    auto& chat = showPanel(nullptr, nullptr);
    ElementInfo button;
    button.tagName = "button";
    button.componentName = "SaveButton";
    button.source = SourceLocation{"src/components/SaveButton.tsx", 14, std::nullopt};

    chat.setElementContext(button);
    EXPECT_EQ(chat.inputText(), "SaveButton in SaveButton.tsx:14");
    EXPECT_TRUE(inputHasFocus());
    // The panel empties the canvas's selected element shortly after using it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return contextClears == 1; }));
    EXPECT_FALSE(chat.elementContext());

    chat.setElementContext(button);  // the same element again counts as a new pick
    EXPECT_EQ(chat.inputText(), "SaveButton in SaveButton.tsx:14 SaveButton in SaveButton.tsx:14");

    // Advanced mode: the terminal takes the description and the input keeps its text.
    typeIntoField("keep me");
    appState.setAdvancedMode(true);
    ASSERT_NE(chat.terminalView(), nullptr);
    EXPECT_EQ(chat.terminalView()->projectPath(), project.path().string());
    chat.setElementContext(button);
    EXPECT_EQ(chat.inputText(), "keep me");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return contextClears == 3; }));
    // It lands on the shell's command line (pasted, not run).
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        char* text =
            vte_terminal_get_text(chat.terminalView()->terminal(), nullptr, nullptr, nullptr);
        const bool shown =
            text && std::string(text).find("SaveButton in SaveButton.tsx:14") != std::string::npos;
        g_free(text);
        return shown;
    }));

    appState.setAdvancedMode(false);
    EXPECT_EQ(chat.terminalView(), nullptr);
    EXPECT_EQ(chat.mentionField().get_text().raw(), "keep me");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return inputHasFocus(); }));
}

// Advanced mode through the panel: a real shell in VTE starts in a project folder whose
// path holds a space and a quote; a description whose text tries to run a command lands
// once on the command line and runs nothing until the user presses Return.
TEST_F(ChatPanelTest, AdvancedModeRunsAShellInTheProjectAndAPickedElementRunsNothing) {
    ::setenv("SHELL", "/bin/sh", 1);
    const fs::path folder = project / "my proj's app";
    fs::create_directories(folder);
    appState.setAdvancedMode(true);
    auto& chat = showPanel(nullptr, nullptr, folder);
    ASSERT_NE(chat.terminalView(), nullptr);
    VteTerminal* terminal = chat.terminalView()->terminal();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return chat.terminalView()->state() == TerminalView::State::running; }));
    auto type = [&](const std::string& keys) {
        vte_terminal_feed_child(terminal, keys.data(), static_cast<gssize>(keys.size()));
    };
    auto screen = [&] {
        char* text = vte_terminal_get_text(terminal, nullptr, nullptr, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    };

    type("pwd > ../where.txt; echo done >> ../where.txt\n");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::readFile(project / "where.txt").find("done") != std::string::npos; }));
    EXPECT_EQ(test::readFile(project / "where.txt"), folder.string() + "\ndone\n");

    ElementInfo element;
    element.tagName = "div";
    element.componentName = "Evil\ntouch ../pwned\n";
    chat.setElementContext(element);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return screen().find("touch ../pwned") != std::string::npos; }));
    test::runMainLoopFor(200ms);
    const std::string shown = screen();
    EXPECT_EQ(shown.find("touch ../pwned"), shown.rfind("touch ../pwned")) << shown;
    EXPECT_EQ(chat.inputText(), "");

    // The user clears the line (the tty's kill character) and runs a marker: once the
    // shell has read it, nothing of the description has run.
    type("\x15touch ../marker\n");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(project / "marker"); }));
    EXPECT_FALSE(fs::exists(project / "pwned"));
    appState.setAdvancedMode(false);
}

// A drag from outside the panel, by the real pointer: a small window holding a source that
// offers `content`, dragged onto the target. Returns once the drag has ended.
void dragOnto(const Glib::RefPtr<Gdk::ContentProvider>& content, Gtk::Widget& target) {
    Gtk::Window source;
    source.set_title("Vantry Drag Source");
    source.set_default_size(60, 60);
    source.set_decorated(false);
    Gtk::Label handle("drag");
    handle.set_size_request(60, 60);
    source.set_child(handle);
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    drag->signal_prepare().connect([content](double, double) { return content; }, false);
    bool ended = false;
    drag->signal_drag_end().connect([&](const Glib::RefPtr<Gdk::Drag>&, bool) { ended = true; });
    handle.add_controller(drag);
    source.present();

    test::dragWithPointer(handle, target);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ended; }, kDeadline)) << "the drag never ended";
    source.destroy();
}

Glib::RefPtr<Gdk::ContentProvider> bytesOffered(const std::string& mimeType,
                                                const std::string& data) {
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    auto provider = Glib::wrap(gdk_content_provider_new_for_bytes(mimeType.c_str(), bytes));
    g_bytes_unref(bytes);
    return provider;
}

Glib::RefPtr<Gdk::ContentProvider> offeredTogether(
    std::vector<Glib::RefPtr<Gdk::ContentProvider>> providers) {
    std::vector<GdkContentProvider*> raw;
    for (auto& provider : providers) raw.push_back(provider->gobj_copy());
    return Glib::wrap(gdk_content_provider_new_union(raw.data(), raw.size()));
}

std::string pngOfTwoPixels() {
    const guint8 pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 1, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    std::string result(data, size);
    g_bytes_unref(png);
    g_object_unref(texture);
    return result;
}

std::string fileUri(const fs::path& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri;
    g_free(uri);
    return result;
}

// Real drags onto the input row: local files join by path; an image dragged out of a
// browser (its web address plus the image data) is saved into the project's uploads
// folder; a local file offered together with image data is referred to where it lies;
// the row refuses text alone.
TEST_F(ChatPanelTest, DroppedFilesAndImagesJoinTheInputByPath) {
    auto& chat = showPanel(nullptr, nullptr);
    const std::string png = pngOfTwoPixels();
    const fs::path spaced = project / "shots" / "a b.png";
    const fs::path plain = project / "src" / "App.tsx";
    test::writeFile(spaced, png);
    const fs::path uploads = project / ".vantry" / "uploads";

    struct Case {
        const char* name;
        Glib::RefPtr<Gdk::ContentProvider> content;
        bool savesImage;
        std::function<void(const std::string& added)> check;
    };
    const Case cases[] = {
        {"files, one of them remote",
         bytesOffered("text/uri-list", fileUri(spaced) + "\r\n" + fileUri(plain) +
                                           "\r\nhttps://example.invalid/remote.txt\r\n"),
         false,
         [&](const std::string& added) {
             EXPECT_EQ(added, "\"" + spaced.string() + "\" " + plain.string());
         }},
        {"an image from a browser",
         offeredTogether({bytesOffered("text/uri-list", "https://example.invalid/cat.png\r\n"),
                          bytesOffered("image/png", png)}),
         true,
         [&](const std::string& added) {
             const fs::path saved = added;
             EXPECT_EQ(saved.parent_path(), uploads);
             EXPECT_TRUE(saved.filename().string().starts_with("drop-"));
             EXPECT_EQ(test::readFile(saved).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
         }},
        {"a local image file that also offers its data",
         offeredTogether({bytesOffered("text/uri-list", fileUri(spaced) + "\r\n"),
                          bytesOffered("image/png", png)}),
         false, [&](const std::string& added) { EXPECT_EQ(added, "\"" + spaced.string() + "\""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeIntoField("look at");
        const auto uploadsBefore =
            fs::exists(uploads) ? std::distance(fs::directory_iterator(uploads), {}) : 0;
        dragOnto(c.content, chat.inputRow());
        ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.inputText() != "look at"; }))
            << "nothing joined the input";
        ASSERT_TRUE(chat.inputText().starts_with("look at "));
        c.check(chat.inputText().substr(std::string("look at ").size()));
        const auto uploadsAfter =
            fs::exists(uploads) ? std::distance(fs::directory_iterator(uploads), {}) : 0;
        EXPECT_EQ(uploadsAfter - uploadsBefore, c.savesImage ? 1 : 0)
            << "only the browser's image is saved";
    }

    // (Over the send button: the text field itself takes dropped text, as text fields do.)
    typeIntoField("unchanged");
    dragOnto(bytesOffered("text/plain;charset=utf-8", "just words"), chat.sendButton());
    EXPECT_EQ(chat.inputText(), "unchanged");
    EXPECT_FALSE(chat.isChatDropTarget());
}

// The changed-files section follows the session: it appears with the first change, goes
// when the list empties, and comes back as the user left it (collapsed here).
TEST_F(ChatPanelTest, ChangedFilesSectionFollowsTheSession) {
    auto& chat = showPanel(nullptr, nullptr);
    EXPECT_EQ(chat.changedFilesPanel(), nullptr);

    FileChange change;
    change.path = "src/App.tsx";
    change.added = 3;
    change.removed = 1;
    SessionState::shared().updateUncommittedChanges({change});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.changedFilesPanel() != nullptr; }));
    EXPECT_EQ(chat.changedFilesPanel()->titleLabel().get_text(), "1 File Changed");
    EXPECT_TRUE(chat.changedFilesPanel()->isExpanded());
    chat.changedFilesPanel()->toggleExpanded();
    EXPECT_FALSE(chat.showChangedFiles());

    SessionState::shared().updateUncommittedChanges({});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.changedFilesPanel() == nullptr; }));

    SessionState::shared().updateUncommittedChanges({change, change});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.changedFilesPanel() != nullptr; }));
    EXPECT_FALSE(chat.changedFilesPanel()->isExpanded());
    test::saveScreenshot(chat, test::artifactsFolder() / "chat_panel_changed_files.png");
}
