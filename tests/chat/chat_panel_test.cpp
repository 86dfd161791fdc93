#include "chat/chat_panel.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <vte/vte.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "app/palette.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_message_view.h"
#include "chat/mention_popover.h"
#include "chat/mention_text_view.h"
#include "chat/terminal_view.h"
#include "platform/child_process.h"
#include "project/project_file_index.h"
#include "screenshot.h"
#include "state/app_state.h"
#include "test_support.h"
#include "tracking/session_state.h"

using namespace vantry;
using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 30s;

// Runs xdotool while the main loop keeps running, so the window answers as it would.
void xdotool(std::vector<std::string> arguments) {
    ProcessSpec spec;
    spec.executable = "xdotool";
    spec.arguments = std::move(arguments);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto status = std::make_shared<std::atomic<int>>(-1);
    auto process = ChildProcess::start(spec, {{}, {}, [done, status](const ProcessExit& exit) {
                                                  status->store(exit.success() ? 0 : 1);
                                                  done->store(true);
                                              }});
    ASSERT_TRUE(process);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done->load(); }, kDeadline));
    EXPECT_EQ(status->load(), 0) << spec.arguments.front();
}

class ChatPanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        test::runMainLoopFor(1ms);  // this thread is the main thread
        Palette::installStyles(Gdk::Display::get_default());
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
        test::writeFile(tools / "npm", "#!/bin/sh\nmkdir -p node_modules\n");
        ::chmod((tools / "npm").c_str(), 0755);
        test::writeFile(project / "replies.json", replies.dump());
        AgentBridge::Options options;
        options.nodeLocations = {test::nodeExecutable};
        options.npmPath = (tools / "npm").string();
        options.resourcesDirectory = fs::path(VANTRY_TEST_FIXTURES) / "agent" / "bridge";
        auto bridge = AgentBridge::create("sk-ant-test-key", options);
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
    EXPECT_EQ(userView.bubbleLabel().get_text().raw(), prompt);
    EXPECT_TRUE(userView.bubble().has_css_class("vantry-bubble-user"));
    // Shown character for character: Pango was given the text, not markup.
    EXPECT_FALSE(replyView.bubbleLabel().get_use_markup());
    EXPECT_EQ(std::string(pango_layout_get_text(replyView.bubbleLabel().get_layout()->gobj())),
              reply);
    ASSERT_NE(replyView.toolLabel(), nullptr);
    EXPECT_EQ(replyView.toolLabel()->get_text(), "Edit");
    EXPECT_EQ(chat.messageViews()[2]->toolLabel(), nullptr);

    // The agent has finished: the field takes the keyboard again shortly after.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return inputHasFocus(); }));

    // The user's bubble keeps to the right edge, the agent's to the left, each with its
    // 12-point inset and at least 40 points free on the other side.
    test::runMainLoopFor(300ms);
    double x = 0;
    double y = 0;
    const int panelWidth = chat.get_width();
    // (Measured on the bubbles' columns: a widget's own box starts inside its padding.)
    auto& userColumn = *userView.bubble().get_parent();
    auto& replyColumn = *replyView.bubble().get_parent();
    ASSERT_TRUE(userColumn.translate_coordinates(chat, 0, 0, x, y));
    EXPECT_NEAR(x + userColumn.get_width(), panelWidth - 12, 1.0);
    EXPECT_GE(x, 12 + 40 - 1.0);
    ASSERT_TRUE(replyColumn.translate_coordinates(chat, 0, 0, x, y));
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

    xdotool({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync", "%1"});
    xdotool({"type", "--delay", "30", "@but"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionQuery() == "but"; }));
    EXPECT_TRUE(chat.showMentionPopover());
    ASSERT_FALSE(chat.mentionPopover().files().empty());
    EXPECT_EQ(chat.mentionPopover().files()[0].relativePath, "src/components/Button.tsx");
    EXPECT_EQ(chat.mentionSelectedIndex(), 0);

    // A drop lands in the input while the list is open.
    chat.appendDroppedPaths({"/tmp/shot one.png"});
    EXPECT_EQ(chat.inputText(), "@but \"/tmp/shot one.png\"");
    EXPECT_TRUE(chat.showMentionPopover());

    xdotool({"key", "Return"});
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
    xdotool({"key", "End"});
    xdotool({"type", "--delay", "30", " @"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.showMentionPopover(); }));
    EXPECT_EQ(chat.mentionPopover().files().size(), 3u);
    xdotool({"key", "Down", "Down", "Down", "Up"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionSelectedIndex() == 1; }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !chat.showMentionPopover(); }));
    EXPECT_EQ(closes, 0);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return closes == 1; }));
    // The prompt was never sent: Return with the list open picks, it does not submit.
    EXPECT_TRUE(chat.checkpointManager()->checkpoints().empty());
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

// Drops through the input row's drop target: local files by path, images saved into the
// project's uploads folder; anything else is refused.
TEST_F(ChatPanelTest, DroppedFilesAndImagesJoinTheInputByPath) {
    auto& chat = showPanel(nullptr, nullptr);
    auto drop = [&](GValue* value) {
        gboolean accepted = FALSE;
        g_signal_emit_by_name(chat.dropTarget()->gobj(), "drop", value, 10.0, 10.0, &accepted);
        return accepted == TRUE;
    };

    typeIntoField("look at");
    GValue files = G_VALUE_INIT;
    g_value_init(&files, GDK_TYPE_FILE_LIST);
    GSList* list = nullptr;
    list = g_slist_append(list, g_file_new_for_path("/tmp/a b.txt"));
    list = g_slist_append(list, g_file_new_for_path("/tmp/c.txt"));
    list = g_slist_append(list, g_file_new_for_uri("https://example.invalid/remote.txt"));
    g_value_set_boxed(&files, list);
    g_slist_free_full(list, g_object_unref);
    EXPECT_TRUE(drop(&files));
    g_value_unset(&files);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.inputText() != "look at"; }));
    EXPECT_EQ(chat.inputText(), "look at \"/tmp/a b.txt\" /tmp/c.txt");

    typeIntoField("");
    const guint8 pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    GValue image = G_VALUE_INIT;
    g_value_init(&image, GDK_TYPE_TEXTURE);
    g_value_take_object(&image, texture);
    EXPECT_TRUE(drop(&image));
    g_value_unset(&image);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !chat.inputText().empty(); }));
    const fs::path saved = chat.inputText();
    EXPECT_EQ(saved.parent_path(), project / ".vantry" / "uploads");
    EXPECT_TRUE(saved.filename().string().starts_with("drop-"));
    EXPECT_EQ(test::readFile(saved).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));

    GValue text = G_VALUE_INIT;
    g_value_init(&text, G_TYPE_STRING);
    g_value_set_string(&text, "just words");
    EXPECT_FALSE(drop(&text));
    g_value_unset(&text);
    test::runMainLoopFor(50ms);
    EXPECT_EQ(chat.inputText(), saved.string());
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
