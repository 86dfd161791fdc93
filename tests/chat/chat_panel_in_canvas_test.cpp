#include <gtest/gtest.h>
#include <gtkmm.h>
#include <vte/vte.h>

#include <any>
#include <memory>
#include <string>

#include "canvas/canvas_view.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_panel.h"
#include "chat/terminal_view.h"
#include "frames.h"
#include "platform/app_notifications.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/session_state.h"
#include "widgets/palette.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

class ChatPanelInCanvasTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        test::runMainLoopFor(1ms);
        Palette::installCanvasStyles(Gdk::Display::get_default());
    }
    void TearDown() override {
        window.unset_child();
        canvas.reset();
        SessionState::shared().clearSession();
        test::runMainLoopFor(10ms);
    }

    // A canvas in a window of a typical size, on screen.
    CanvasView& showCanvas() {
        canvas = std::make_unique<CanvasView>(appState);
        window.set_default_size(1100, 720);
        window.set_child(*canvas);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return canvas->get_mapped() && canvas->get_width() > 0; }));
        return *canvas;
    }

    AppState appState;
    Gtk::Window window;
    std::unique_ptr<CanvasView> canvas;
};

}  // namespace

// A click in inspect mode reaches the chat panel through the canvas: the column opens with
// a fresh panel whose input holds the element's description, and the canvas's selected
// element is emptied once used. The column keeps its width whatever the panel shows, and
// the panel goes once the column has slid out.
TEST_F(ChatPanelInCanvasTest, SelectedElementOpensThePanelWithItsDescription) {
    CanvasView& canvas = showCanvas();
    EXPECT_EQ(canvas.chatPanel(), nullptr);

    ElementInfo card;
    card.tagName = "div";
    card.componentName = "Card";
    card.source = SourceLocation{"/p/src/Card.jsx", 8, 3};
    card.className = "card shadow";
    AppNotification::elementSelected.post(card);
    ASSERT_NE(canvas.chatPanel(), nullptr);
    ChatPanel& panel = *canvas.chatPanel();
    EXPECT_EQ(panel.inputText(), "Card in Card.jsx:8 (class=\"card\")");
    EXPECT_EQ(panel.projectPath(), "");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !canvas.selectedElementContext(); }));

    // A long changed path and a long message would like more room than the column has.
    FileChange change;
    change.path = "src/" + std::string(200, 'n') + ".tsx";
    change.added = 1;
    SessionState::shared().updateUncommittedChanges({change});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.changedFilesPanel() != nullptr; }));
    panel.setInputText(std::string(400, 'w'));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.chatColumn().get_child_revealed(); }));
    test::waitForFrames(panel);
    EXPECT_EQ(panel.get_width(), CanvasView::chatPanelWidth);

    canvas.closeChatPanel();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return canvas.chatPanel() == nullptr; }));
}

// The chat column is as wide in advanced mode as in chat mode, in a realized window: the
// terminal, which would like 80 columns, fits the column and the preview keeps the rest.
// Screenshots of both modes go to the test artefacts.
TEST_F(ChatPanelInCanvasTest, TheColumnKeepsItsWidthInBothModes) {
    ::setenv("SHELL", "/bin/sh", 1);
    CanvasView& canvas = showCanvas();
    AppNotification::toggleChat.post();
    ASSERT_NE(canvas.chatPanel(), nullptr);
    ChatPanel& panel = *canvas.chatPanel();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.chatColumn().get_child_revealed(); }));
    test::waitForFrames(panel);
    const int previewWidth = canvas.canvasArea().get_width();
    EXPECT_EQ(panel.get_width(), CanvasView::chatPanelWidth);
    EXPECT_GE(previewWidth, canvas.get_width() - CanvasView::chatPanelWidth - 2);
    test::paintedScreenshot("canvas_chat_mode.png");

    appState.setAdvancedMode(true);
    ASSERT_NE(panel.terminalView(), nullptr);
    TerminalView& terminal = *panel.terminalView();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return terminal.state() == TerminalView::State::running; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return terminal.terminalWidget().get_width() > 0; }));
    test::waitForFrames(panel);
    EXPECT_EQ(panel.get_width(), CanvasView::chatPanelWidth);
    EXPECT_EQ(canvas.canvasArea().get_width(), previewWidth) << "the preview lost width";
    // The terminal's grid fits inside the column, its 12-point inset included.
    VteTerminal* vte = terminal.terminal();
    EXPECT_LE(terminal.terminalWidget().get_width(), CanvasView::chatPanelWidth - 24);
    EXPECT_LE(vte_terminal_get_column_count(vte) * vte_terminal_get_char_width(vte),
              terminal.terminalWidget().get_width());
    EXPECT_LT(vte_terminal_get_column_count(vte), 80);
    test::paintedScreenshot("canvas_advanced_mode.png");

    appState.setAdvancedMode(false);
    test::waitForFrames(panel);
    EXPECT_EQ(panel.get_width(), CanvasView::chatPanelWidth);
}
