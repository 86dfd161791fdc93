#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspect/element_info.h"
#include "project/project_file.h"

namespace vantry {

class AgentBridge;
class AppState;
class ChangedFilesPanel;
class ChatDropTarget;
class ChatMessageList;
class ChatMessageView;
class CheckpointManager;
class MentionPopover;
class MentionTextView;
class ProjectFileIndex;
class ScaleFadeTransition;
class ScrollAnimation;
class TerminalView;

// The side panel of the canvas through which the user talks to the AI agent: the
// session's changed files at the top, then the conversation held by the agent bridge and
// the prompt input with "@" file mentions and file and image drop; in advanced mode an
// embedded terminal in the project folder takes the place of the conversation.
//
// A send first captures a checkpoint of the project's tracked files ("Before: " and the
// prompt's first 30 characters), then hands the prompt to the agent bridge. When the app
// has no bridge or checkpoint manager (no API key, no project), the panel makes an idle one
// of each for itself, so a send goes nowhere rather than failing.
//
// The panel reads AppState (advanced mode, the project's diff tracker) and the shared
// SessionState and follows their change signals; it owns only its file index. Main thread
// only.
class ChatPanel : public Gtk::Box {
  public:
    static constexpr const char* placeholder = "Ask anything... (use @ to mention files)";

    // agentBridge and checkpointManager may be null. onClose hides the panel;
    // clearElementContext empties the canvas's selected element once the panel has used it.
    ChatPanel(AppState& appState, std::shared_ptr<AgentBridge> agentBridge,
              std::shared_ptr<CheckpointManager> checkpointManager, std::string projectPath,
              std::function<void()> onClose, std::function<void()> clearElementContext = {});
    ~ChatPanel() override;
    ChatPanel(const ChatPanel&) = delete;
    ChatPanel& operator=(const ChatPanel&) = delete;

    // Writes a dropped image as a PNG file in the project's uploads folder; its path, or
    // none. Any thread.
    static std::optional<std::string> saveDroppedImage(const std::string& projectPath,
                                                       const Glib::RefPtr<Gdk::Texture>& image,
                                                       std::int64_t secondsSince1970);

    // --- Operations.

    // The send button's and Return's action.
    void sendMessage();
    // The canvas's selected element changed (the two-way binding's write).
    void setElementContext(std::optional<ElementInfo> element);
    const std::optional<ElementInfo>& elementContext() const { return elementContext_; }
    // Puts an element's description into the input, or into the terminal in advanced mode.
    void insertElementContext(const std::optional<ElementInfo>& element);
    // A drop of local files (by path) or of an image on the input row.
    bool handleDroppedFiles(const std::vector<std::string>& paths);
    bool handleDroppedImage(const Glib::RefPtr<Gdk::Texture>& image);
    // The last step of a drop: the paths join the input.
    void appendDroppedPaths(const std::vector<std::string>& paths);

    // The app's services changed (a project opened or closed): null makes an idle one.
    void setAgentBridge(std::shared_ptr<AgentBridge> agentBridge);
    void setCheckpointManager(std::shared_ptr<CheckpointManager> checkpointManager);

    // The width the panel takes (the canvas gives it a fixed column).
    void setFixedWidth(int width);

    // --- State, as the panel's children share it.

    const std::string& inputText() const { return inputText_; }
    void setInputText(const std::string& text);
    bool showMentionPopover() const { return showMentionPopover_; }
    void setShowMentionPopover(bool show);
    const std::string& mentionQuery() const { return mentionQuery_; }
    void setMentionQuery(const std::string& query);
    int mentionSelectedIndex() const { return mentionSelectedIndex_; }
    void setMentionSelectedIndex(int index);
    bool showChangedFiles() const { return showChangedFiles_; }
    bool isChatDropTarget() const { return isChatDropTarget_; }

    // The popover's pick and the field's arrow keys.
    void selectMention(const ProjectFile& file);
    void moveMentionSelection(bool down);

    // --- Parts, for the canvas and for tests.

    const std::string& projectPath() const { return projectPath_; }
    const std::shared_ptr<AgentBridge>& agentBridge() const { return agentBridge_; }
    const std::shared_ptr<CheckpointManager>& checkpointManager() const {
        return checkpointManager_;
    }
    const std::shared_ptr<ProjectFileIndex>& fileIndex() const { return fileIndex_; }
    MentionTextView& mentionField() { return *mentionField_; }
    MentionPopover& mentionPopover() { return *mentionPopover_; }
    ScaleFadeTransition& mentionPopoverTransition() { return *popoverTransition_; }
    Gtk::Button& sendButton() { return sendButton_; }
    Gtk::Widget& thinkingRow() { return thinkingRow_; }
    Gtk::ScrolledWindow& messageScroller() { return messageScroller_; }
    // The message widgets that exist now, in list order: the list makes them only for the
    // messages in or near the view.
    std::vector<ChatMessageView*> messageViews() const;
    // Present while the session has changed files.
    ChangedFilesPanel* changedFilesPanel() { return changedFilesPanel_; }
    // Present in advanced mode.
    TerminalView* terminalView() { return terminalView_; }
    Gtk::Widget& inputRow() { return inputRow_; }
    const Glib::RefPtr<Gtk::DropTargetAsync>& dropTarget() const;

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void buildChatContent();
    void observeAgentBridge();
    void projectChanged();
    void advancedModeChanged(bool advanced);
    void sessionChanged();
    void agentBridgeChanged();
    void syncMessages();
    void refreshSendButton();
    void refreshMentionFiles();
    void showMode(bool advanced);
    void focusInput();
    void focusTerminal();
    void setDropTargeted(bool targeted);
    // Runs work on the main queue after a delay, unless the panel is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void()> work);

    AppState& appState_;
    std::shared_ptr<AgentBridge> agentBridge_;
    std::shared_ptr<CheckpointManager> checkpointManager_;
    std::optional<ElementInfo> elementContext_;
    const std::string projectPath_;
    std::function<void()> onClose_;
    std::function<void()> clearElementContext_;

    std::string inputText_;
    bool showChangedFiles_ = true;
    bool isChatDropTarget_ = false;
    std::shared_ptr<ProjectFileIndex> fileIndex_;
    bool showMentionPopover_ = false;
    std::string mentionQuery_;
    int mentionSelectedIndex_ = 0;

    // What the view last showed, to tell changes apart.
    bool shownAdvancedMode_ = false;
    bool wasProcessing_ = false;
    bool ownsIdleBridge_ = false;
    bool ownsIdleManager_ = false;

    sigc::connection advancedModeConnection_;
    sigc::connection projectConnection_;
    sigc::connection sessionConnection_;
    sigc::connection bridgeConnection_;
    sigc::connection indexConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Widgets, top to bottom.
    Gtk::Box changedSection_;
    ChangedFilesPanel* changedFilesPanel_ = nullptr;
    Gtk::Box chatContent_;
    Gtk::Overlay chatOverlay_;
    Gtk::Box chatColumn_;
    Gtk::ScrolledWindow messageScroller_;
    Gtk::Box thinkingRow_;
    Gtk::Spinner spinner_;
    std::unique_ptr<ChatMessageList> messageList_;  // shows thinkingRow_, so declared after it
    Gtk::Overlay inputArea_;
    Gtk::Box inputRow_;
    Gtk::Box dropHighlight_;
    MentionTextView* mentionField_ = nullptr;
    Gtk::Button sendButton_;
    std::unique_ptr<ScaleFadeTransition> popoverTransition_;
    MentionPopover* mentionPopover_ = nullptr;
    TerminalView* terminalView_ = nullptr;
    std::unique_ptr<ScrollAnimation> scroll_;
    std::unique_ptr<ChatDropTarget> dropTarget_;  // on inputRow_, so declared after it
};

}  // namespace vantry
