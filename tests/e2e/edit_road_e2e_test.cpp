// The main road end to end, in-process in the real window under Xvfb: a React + Vite project
// under git is opened with an API key, so the real agent bridge (the bridge script with the
// real SDK from `npm ci`) starts beside the real Vite server. An element is clicked in inspect
// mode, a prompt is sent from the chat panel, and a stand-in Messages API on a loopback port
// plays the model: the agent reads App.jsx, then writes it. The file changes on disk, the
// preview shows the change, the changed-files list names the file, and "Undo Change" puts the
// old text back. A screenshot of the edited canvas goes to $VANTRY_TEST_ARTIFACTS.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "../canvas/preview_probe.h"
#include "agent/agent_bridge.h"
#include "agent/chat_message.h"
#include "agent/checkpoint_manager.h"
#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "canvas/preview_web_view.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_panel.h"
#include "chat/mention_text_view.h"
#include "fake_messages_api.h"
#include "fixture_project.h"
#include "platform/child_process.h"
#include "platform/process_group_registry.h"
#include "preview/canvas_state.h"
#include "state/app_state.h"
#include "storage/keychain_store.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/session_state.h"

using namespace vantry;
using namespace std::chrono_literals;
using nlohmann::json;
using Screen = AppState::Screen;
namespace fs = std::filesystem;

namespace {

const std::string originalHeading = "Fixture App";
const std::string editedHeading = "Edited by the agent";

void git(const fs::path& project, std::vector<std::string> arguments) {
    const ProcessResult result = test::runProgram("git", std::move(arguments), project);
    ASSERT_TRUE(result.exit.success())
        << "git: " << result.standardError << result.launchError.value_or("");
}

bool listsFile(const std::vector<FileChange>& changes, const std::string& path) {
    return std::any_of(changes.begin(), changes.end(),
                       [&](const FileChange& change) { return change.path == path; });
}

class EditRoadE2ETest : public test::StyledToolkitTest {};

}  // namespace

TEST_F(EditRoadE2ETest, AnInspectedElementIsEditedByTheAgentShownAndUndone) {
    test::TempDir temp;
    const auto project = temp / "site";
    const int port = test::freeLoopbackPort();
    test::copyFixtureWithPinnedPort("vite-react", project, port);
    std::cout << "[edit road] project: " << project.string() << std::endl;
    const auto appFile = project / "src" / "App.jsx";
    const std::string original = test::readFile(appFile);
    ASSERT_NE(original.find(originalHeading), std::string::npos);
    std::string edited = original;
    edited.replace(edited.find(originalHeading), originalHeading.size(), editedHeading);

    // A git repository with a first commit; a fresh machine has no git identity.
    ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
    test::writeFile(project / ".gitignore", "node_modules/\n");
    git(project, {"init", "-q"});
    git(project, {"add", "."});
    git(project, {"-c", "commit.gpgsign=false", "commit", "-q", "-m", "First commit"});
    if (HasFatalFailure()) return;

    // The model: read App.jsx, then write it with the new heading.
    test::FakeMessagesApi api(appFile.string(), edited, "Changed the heading.");
    const int apiPort = api.port();
    ASSERT_GT(apiPort, 0);
    ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + std::to_string(apiPort)).c_str(), 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);

    // A returning user: the key is in the (private) keyring, so the app starts on the open
    // screen, and the project starts the agent bridge.
    KeychainStore::saveAPIKey("sk-ant-e2e-test");
    KeychainStore::finishPendingWrites();
    AppState state;
    ASSERT_EQ(state.apiKey(), std::optional<std::string>("sk-ant-e2e-test"));
    ASSERT_EQ(state.currentScreen(), Screen::open);
    MainWindow window(state);
    window.present();
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 400s))
        << "load error: " << state.loadError().value_or("none");
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr) << "the canvas screen shows the canvas view";
    auto& preview = canvas->previewWebView();
    auto& canvasState = canvas->canvasState();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::previewHeadingIs(preview, originalHeading); }, 60s))
        << "the preview never showed the app";
    EXPECT_TRUE(SessionState::shared().isGitRepo());

    // The bridge sets itself up (npm ci of the SDK on a first run) and starts the agent.
    const auto bridge = state.agentBridge();
    ASSERT_TRUE(bridge) << "an API key starts the agent bridge";
    const auto agentStarted = [&] {
        const auto& log = bridge->activityLog();
        return std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.ends_with("Agent started"); });
    };
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return agentStarted() || bridge->lastError(); }, 600s));
    ASSERT_TRUE(agentStarted()) << "bridge error: " << bridge->lastError().value_or("none");

    // Inspect mode, and a click on the heading selects it for the chat.
    g_signal_emit_by_name(canvas->toolbar().inspectButton().gobj(), "clicked");
    ASSERT_TRUE(canvasState.inspectMode());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageIsInspecting(preview); }));
    const auto heading = test::elementRect(preview, "h1");
    ASSERT_TRUE(heading);
    test::pointAt(*canvas, *heading);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return canvasState.hoveredElement() && canvasState.hoveredElement()->tagName == "h1";
        },
        30s))
        << "no hover report for the heading";
    test::clickInPreview(*canvas);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return canvas->selectedElementContext().has_value(); }, 30s))
        << "no click report for the heading";
    const ElementInfo selected = *canvas->selectedElementContext();
    EXPECT_EQ(selected.tagName, "h1");
    ASSERT_TRUE(selected.source);
    EXPECT_EQ(selected.source->file, appFile.string());
    EXPECT_FALSE(canvasState.inspectMode()) << "a click ends inspect mode";

    // The chat column opens with the element's description in its input.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas->chatPanel() != nullptr; }));
    ChatPanel& chat = *canvas->chatPanel();
    ASSERT_EQ(chat.agentBridge(), bridge) << "the panel talks to the app's bridge";
    ASSERT_EQ(chat.checkpointManager(), state.checkpointManager());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !chat.inputText().empty(); }))
        << "the selected element is described in the input";
    EXPECT_NE(chat.inputText().find("App.jsx"), std::string::npos) << chat.inputText();

    // The user adds the request and sends it.
    const auto checkpointsBefore = state.checkpointManager()->checkpoints().size();
    chat.mentionField().set_text(chat.inputText() + " Change this heading to \"" + editedHeading +
                                 "\"");
    ASSERT_TRUE(chat.sendButton().get_sensitive());
    g_signal_emit_by_name(chat.sendButton().gobj(), "clicked");
    EXPECT_EQ(chat.inputText(), "");

    // The agent reads, then writes; its answer ends the request.
    const auto answered = [&] {
        const auto& messages = bridge->chatMessages();
        return std::any_of(messages.begin(), messages.end(), [](const ChatMessage& message) {
            return message.role == ChatMessage::MessageRole::assistant &&
                   message.content == "Changed the heading.";
        });
    };
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return (answered() && !bridge->isProcessing()) || bridge->lastError(); }, 240s))
        << "the agent never finished";
    ASSERT_FALSE(bridge->lastError()) << *bridge->lastError();
    EXPECT_EQ(test::readFile(appFile), edited) << "the agent's write landed on disk";
    ASSERT_EQ(state.checkpointManager()->checkpoints().size(), checkpointsBefore + 1)
        << "one checkpoint before the request";
    EXPECT_TRUE(
        state.checkpointManager()->checkpoints().back().description.starts_with("Before: "));

    // The preview reloads with the change, and the changed-files list names the file.
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return test::previewHeadingIs(preview, editedHeading); }, 60s))
        << "the preview never showed the edit";
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return listsFile(SessionState::shared().uncommittedChanges(), "src/App.jsx"); }, 30s))
        << "the session's uncommitted changes name src/App.jsx";
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* panel = chat.changedFilesPanel();
            if (!panel) return false;
            const auto& files = panel->files();
            return std::any_of(files.begin(), files.end(),
                               [](const ChangedFile& file) { return file.path == "src/App.jsx"; });
        },
        30s))
        << "the chat's changed-files list shows src/App.jsx";
    test::paintedScreenshot("edit-road-after-edit.png");

    // "Undo Change": the old text is back on disk, and in the preview.
    state.checkpointManager()->undoCheckpoint();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::readFile(appFile) == original; }));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return test::previewHeadingIs(preview, originalHeading); }, 60s))
        << "the preview never showed the undone edit";

    state.closeProject(false);
    EXPECT_TRUE(test::runMainLoopUntil(
        [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, 20s))
        << "no process the project started outlives it";
    api.stop();
    window.destroy();
    test::runMainLoopFor(100ms);
}
