#include "chat/chat_panel.h"

#include <ctime>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_drop_target.h"
#include "chat/chat_message_list.h"
#include "chat/chat_message_view.h"
#include "chat/mention_popover.h"
#include "chat/mention_text_view.h"
#include "chat/terminal_view.h"
#include "platform/app_notifications.h"
#include "platform/main_queue.h"
#include "platform/perceived_text.h"
#include "platform/thread_pool.h"
#include "project/project_file_index.h"
#include "prompt/prompt_rules.h"
#include "prompt/upload_folder.h"
#include "state/app_state.h"
#include "tracking/session_state.h"
#include "widgets/accessible_name.h"
#include "widgets/scale_fade_transition.h"
#include "widgets/scroll_animation.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

using namespace std::chrono_literals;

constexpr auto inputFocusDelay = 100ms;
constexpr auto terminalFocusDelay = 200ms;
constexpr auto elementContextClearDelay = 100ms;
constexpr auto messageScroll = 200ms;
constexpr double popoverFromScale = 0.95;
constexpr auto popoverTransitionTime = 120ms;

}  // namespace

// --- Rules.

std::optional<std::string> ChatPanel::saveDroppedImage(const std::string& projectPath,
                                                       const Glib::RefPtr<Gdk::Texture>& image,
                                                       std::int64_t secondsSince1970) {
    if (!image) return std::nullopt;
    const auto bytes = image->save_to_png_bytes();
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    if (!data || size == 0) return std::nullopt;
    const auto saved =
        UploadFolder::saveImage(projectPath, std::string_view(data, size), secondsSince1970);
    if (!saved) return std::nullopt;
    return saved->string();
}

// --- Construction.

ChatPanel::ChatPanel(AppState& appState, std::shared_ptr<AgentBridge> agentBridge,
                     std::shared_ptr<CheckpointManager> checkpointManager, std::string projectPath,
                     std::function<void()> onClose, std::function<void()> clearElementContext)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      appState_(appState),
      projectPath_(std::move(projectPath)),
      onClose_(std::move(onClose)),
      clearElementContext_(std::move(clearElementContext)),
      fileIndex_(ProjectFileIndex::create(projectPath_)),
      changedSection_(Gtk::Orientation::VERTICAL, 0),
      chatContent_(Gtk::Orientation::VERTICAL, 0),
      chatColumn_(Gtk::Orientation::VERTICAL, 0),
      thinkingRow_(Gtk::Orientation::HORIZONTAL, 8),
      inputRow_(Gtk::Orientation::HORIZONTAL, 10),
      scroll_(std::make_unique<ScrollAnimation>(messageScroller_)) {
    add_css_class("vantry-chat-panel");

    changedSection_.set_visible(false);
    append(changedSection_);

    buildChatContent();
    append(chatContent_);

    setAgentBridge(std::move(agentBridge));
    setCheckpointManager(std::move(checkpointManager));

    advancedModeConnection_ = appState_.signalAdvancedModeChanged().connect(
        sigc::mem_fun(*this, &ChatPanel::advancedModeChanged));
    projectConnection_ =
        appState_.signalProjectChanged().connect(sigc::mem_fun(*this, &ChatPanel::projectChanged));
    sessionConnection_ = SessionState::shared().signalChanged().connect(
        sigc::mem_fun(*this, &ChatPanel::sessionChanged));
    indexConnection_ =
        fileIndex_->signalChanged().connect(sigc::mem_fun(*this, &ChatPanel::refreshMentionFiles));

    shownAdvancedMode_ = appState_.advancedMode();
    showMode(shownAdvancedMode_);
    sessionChanged();

    // Escape leaves the panel; the mention field takes it first while its list is open,
    // and the terminal keeps it for the shell.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const auto chord =
                state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                         Gdk::ModifierType::SHIFT_MASK);
            if (keyval != GDK_KEY_Escape || chord != Gdk::ModifierType(0)) return false;
            if (onClose_) onClose_();
            return true;
        },
        false);
    add_controller(keys);

    signal_map().connect([this] {
        if (appState_.advancedMode())
            later(terminalFocusDelay, [this] { focusTerminal(); });
        else
            later(inputFocusDelay, [this] { focusInput(); });
    });
}

ChatPanel::~ChatPanel() {
    advancedModeConnection_.disconnect();
    projectConnection_.disconnect();
    sessionConnection_.disconnect();
    bridgeConnection_.disconnect();
    indexConnection_.disconnect();
    // The conversation goes first, whatever order the members are declared in: the scroll
    // that moves it, then the list out of its scrolled window, then the list, which hands
    // the thinking row back.
    scroll_.reset();
    messageScroller_.unset_child();
    messageList_.reset();
}

void ChatPanel::buildChatContent() {
    chatContent_.set_vexpand(true);

    // The conversation.
    messageScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    messageScroller_.set_vexpand(true);
    messageScroller_.add_css_class("vantry-message-scroller");
    startWithOverlayScrollBars(messageScroller_);

    // The thinking row closes the list, 12 points below the last message.
    thinkingRow_.add_css_class("vantry-thinking-row");
    thinkingRow_.set_margin_start(16);
    thinkingRow_.set_margin_end(16);
    thinkingRow_.set_margin_top(12);
    AccessibleName::hide(spinner_);
    spinner_.set_size_request(12, 12);
    thinkingRow_.append(spinner_);
    auto* thinking = Gtk::make_managed<Gtk::Label>("Thinking...");
    thinking->add_css_class("vantry-thinking");
    thinkingRow_.append(*thinking);
    thinkingRow_.set_visible(false);
    messageList_ = std::make_unique<ChatMessageList>(thinkingRow_);
    messageScroller_.set_child(messageList_->widget());
    chatColumn_.append(messageScroller_);
    chatColumn_.append(*makeRule());

    // The input row: the mention field and the send button, and the drop highlight over it.
    MentionTextView::Bindings bindings;
    bindings.text = [this] { return inputText_; };
    bindings.setText = [this](const std::string& text) { setInputText(text); };
    bindings.showMentionPopover = [this] { return showMentionPopover_; };
    bindings.setShowMentionPopover = [this](bool show) { setShowMentionPopover(show); };
    bindings.setMentionQuery = [this](const std::string& query) { setMentionQuery(query); };
    bindings.setSelectedIndex = [this](int index) { setMentionSelectedIndex(index); };
    mentionField_ = Gtk::make_managed<MentionTextView>(
        std::move(bindings), placeholder, [this] { sendMessage(); },
        [this](bool down) { moveMentionSelection(down); });
    inputRow_.add_css_class("vantry-input-row");
    AccessibleName::set(*mentionField_, "Message");
    inputRow_.append(*mentionField_);

    // An upward arrow; the icon theme only has chevrons.
    auto* arrow = Gtk::make_managed<Gtk::Label>("\u2191");
    arrow->add_css_class("vantry-send-arrow");
    sendButton_.set_child(*arrow);
    sendButton_.add_css_class("vantry-send");
    sendButton_.set_valign(Gtk::Align::CENTER);
    sendButton_.set_tooltip_text("Send");
    AccessibleName::fromTooltip(sendButton_);
    sendButton_.signal_clicked().connect(sigc::mem_fun(*this, &ChatPanel::sendMessage));
    inputRow_.append(sendButton_);

    AccessibleName::asGroup(inputArea_);
    inputArea_.set_child(inputRow_);
    dropHighlight_.add_css_class("vantry-drop-highlight");
    dropHighlight_.set_margin_start(8);
    dropHighlight_.set_margin_end(8);
    dropHighlight_.set_margin_top(4);
    dropHighlight_.set_margin_bottom(4);
    dropHighlight_.set_can_target(false);
    dropHighlight_.set_opacity(0.0);
    inputArea_.add_overlay(dropHighlight_);
    chatColumn_.append(inputArea_);

    dropTarget_ = std::make_unique<ChatDropTarget>(
        inputRow_,
        ChatDropTarget::Handlers{
            .targeted = [this](bool targeted) { setDropTargeted(targeted); },
            .files = [this](const std::vector<std::string>& paths) { handleDroppedFiles(paths); },
            .image = [this](const Glib::RefPtr<Gdk::Texture>& image) { handleDroppedImage(image); },
        });

    AccessibleName::asGroup(chatOverlay_);
    chatOverlay_.set_child(chatColumn_);
    chatOverlay_.set_vexpand(true);

    // The mention list floats above the input, its lower left corner 14 right of and 48
    // above the input's.
    mentionPopover_ =
        Gtk::make_managed<MentionPopover>([this] { return mentionSelectedIndex_; },
                                          [this](int index) { setMentionSelectedIndex(index); },
                                          [this](const ProjectFile& file) { selectMention(file); });
    // It appears and goes with a fade and a scale from 0.95 about that corner.
    popoverTransition_ = std::make_unique<ScaleFadeTransition>(*mentionPopover_, popoverFromScale,
                                                               popoverTransitionTime);
    popoverTransition_->set_halign(Gtk::Align::START);
    popoverTransition_->set_valign(Gtk::Align::END);
    popoverTransition_->set_margin_start(14);
    popoverTransition_->set_margin_bottom(48);
    chatOverlay_.add_overlay(*popoverTransition_);

    chatContent_.append(chatOverlay_);
    refreshSendButton();
}

void ChatPanel::size_allocate_vfunc(int width, int height, int baseline) {
    // The changed files take at most half of the panel's height, however many there are:
    // the conversation (or the terminal) and the input keep the rest, and the files' list
    // scrolls, showing only the rows in view.
    if (changedFilesPanel_) changedFilesPanel_->setMaxListHeight(height / 2);
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
}

void ChatPanel::setFixedWidth(int width) {
    // The least it takes; long texts wrap or ellipsize and the conversation scrolls. The
    // terminal would like more (80 columns): the canvas holds the panel to the column.
    set_size_request(width, -1);
}

// --- Services.

void ChatPanel::setAgentBridge(std::shared_ptr<AgentBridge> agentBridge) {
    // Without the app's bridge, an idle one: never started, so a send leaves it with
    // "No project loaded" and no message. It is made once and kept while the app has none.
    if (!agentBridge) {
        if (agentBridge_ && ownsIdleBridge_) return;
        agentBridge = AgentBridge::create("");
        ownsIdleBridge_ = true;
    } else {
        ownsIdleBridge_ = false;
    }
    if (agentBridge == agentBridge_) return;
    agentBridge_ = std::move(agentBridge);
    observeAgentBridge();
}

void ChatPanel::setCheckpointManager(std::shared_ptr<CheckpointManager> checkpointManager) {
    // Without the app's manager, an empty one that tracks nothing, kept in the same way.
    if (!checkpointManager) {
        if (checkpointManager_ && ownsIdleManager_) return;
        checkpointManager = CheckpointManager::create("");
        ownsIdleManager_ = true;
    } else {
        ownsIdleManager_ = false;
    }
    checkpointManager_ = std::move(checkpointManager);
}

void ChatPanel::observeAgentBridge() {
    bridgeConnection_.disconnect();
    bridgeConnection_ =
        agentBridge_->signalChanged().connect(sigc::mem_fun(*this, &ChatPanel::agentBridgeChanged));
    wasProcessing_ = agentBridge_->isProcessing();
    messageList_->setMessages({});
    syncMessages();
    thinkingRow_.set_visible(wasProcessing_);
    messageList_->footerChanged();
    if (wasProcessing_)
        spinner_.start();
    else
        spinner_.stop();
    refreshSendButton();
}

// --- Sending.

void ChatPanel::sendMessage() {
    // Sent as typed: blanks and line ends stay, and a prompt of blanks is a prompt.
    if (inputText_.empty()) return;
    const std::string prompt = inputText_;
    setInputText("");
    // The checkpoint comes first, so that the agent's edit can be undone; the bridge of
    // this moment gets the prompt even when the panel closes meanwhile.
    checkpointManager_->captureCheckpoint(
        checkpointDescription(prompt), [bridge = agentBridge_, prompt] { bridge->edit(prompt); });
}

// --- Element context.

void ChatPanel::setElementContext(std::optional<ElementInfo> element) {
    elementContext_ = std::move(element);
    insertElementContext(elementContext_);
}

void ChatPanel::insertElementContext(const std::optional<ElementInfo>& element) {
    if (!element) return;
    const std::string description = elementDescription(*element);
    if (appState_.advancedMode()) {
        // The description comes from the page: the terminal pastes it cleaned, never as
        // keystrokes, so it cannot run anything.
        if (terminalView_) terminalView_->injectText(description);
    } else {
        setInputText(inputText_.empty() ? description : inputText_ + " " + description);
        focusInput();
    }
    later(elementContextClearDelay, [this] {
        elementContext_.reset();
        if (clearElementContext_) clearElementContext_();
    });
}

// --- Drop.

const Glib::RefPtr<Gtk::DropTargetAsync>& ChatPanel::dropTarget() const {
    return dropTarget_->controller();
}

void ChatPanel::setDropTargeted(bool targeted) {
    isChatDropTarget_ = targeted;
    dropHighlight_.set_opacity(targeted ? 1.0 : 0.0);
}

bool ChatPanel::handleDroppedFiles(const std::vector<std::string>& paths) {
    later(0ms, [this, paths] { appendDroppedPaths(paths); });
    return true;
}

bool ChatPanel::handleDroppedImage(const Glib::RefPtr<Gdk::Texture>& image) {
    if (!image) return false;
    // Encoding and writing happen off the main thread; the path joins the input after.
    const auto seconds = static_cast<std::int64_t>(std::time(nullptr));
    ThreadPool::shared().run(
        [image, projectPath = projectPath_, seconds, alive = std::weak_ptr<bool>(alive_), this] {
            const auto saved = saveDroppedImage(projectPath, image, seconds);
            MainQueue::post([saved, alive, this] {
                if (alive.expired() || !saved) return;
                appendDroppedPaths({*saved});
            });
        });
    return true;
}

void ChatPanel::appendDroppedPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const std::string text = formatDroppedPaths(paths);
    setInputText(inputText_.empty() ? text : inputText_ + " " + text);
}

// --- Mention state.

void ChatPanel::setInputText(const std::string& text) {
    inputText_ = text;
    mentionField_->update(text);
    refreshSendButton();
}

void ChatPanel::setShowMentionPopover(bool show) {
    if (show == showMentionPopover_) return;
    showMentionPopover_ = show;
    if (show) refreshMentionFiles();
    mentionPopover_->setPresent(show);
    popoverTransition_->setShown(show);
}

void ChatPanel::setMentionQuery(const std::string& query) {
    mentionQuery_ = query;
    if (showMentionPopover_) refreshMentionFiles();
}

void ChatPanel::setMentionSelectedIndex(int index) {
    mentionSelectedIndex_ = index;
    mentionPopover_->selectedIndexChanged();
}

void ChatPanel::refreshMentionFiles() {
    if (!showMentionPopover_) return;
    mentionPopover_->setFiles(fileIndex_->search(mentionQuery_));
}

void ChatPanel::selectMention(const ProjectFile& file) {
    AppNotification::insertFileMention.post(file);
    setShowMentionPopover(false);
}

void ChatPanel::moveMentionSelection(bool down) {
    const std::size_t count = fileIndex_->search(mentionQuery_).size();
    setMentionSelectedIndex(movedSelection(mentionSelectedIndex_, count, down));
}

// --- Following the services.

void ChatPanel::projectChanged() {
    if (changedFilesPanel_) changedFilesPanel_->setGitDiffTracker(appState_.gitDiffTracker());
}

void ChatPanel::advancedModeChanged(bool advanced) {
    if (changedFilesPanel_) changedFilesPanel_->setAdvancedMode(advanced);
    if (advanced == shownAdvancedMode_) return;
    shownAdvancedMode_ = advanced;
    showMode(advanced);
    if (advanced)
        later(terminalFocusDelay, [this] { focusTerminal(); });
    else
        later(inputFocusDelay, [this] { focusInput(); });
}

void ChatPanel::showMode(bool advanced) {
    chatContent_.set_visible(!advanced);
    if (advanced && !terminalView_) {
        terminalView_ = Gtk::make_managed<TerminalView>(projectPath_);
        terminalView_->set_margin_start(12);
        terminalView_->set_margin_end(12);
        terminalView_->set_margin_top(12);
        terminalView_->set_margin_bottom(12);
        terminalView_->set_vexpand(true);
        append(*terminalView_);
    } else if (!advanced && terminalView_) {
        remove(*terminalView_);
        terminalView_ = nullptr;
    }
}

void ChatPanel::sessionChanged() {
    auto files = SessionState::shared().allChangedFiles();
    if (files.empty()) {
        if (changedFilesPanel_) {
            while (auto* child = changedSection_.get_first_child()) changedSection_.remove(*child);
            changedFilesPanel_ = nullptr;
        }
        changedSection_.set_visible(false);
        return;
    }
    if (changedFilesPanel_) {
        changedFilesPanel_->setFiles(std::move(files));
        return;
    }
    changedFilesPanel_ = Gtk::make_managed<ChangedFilesPanel>(
        std::move(files), appState_.gitDiffTracker(), showChangedFiles_, appState_.advancedMode(),
        [this](bool expanded) { showChangedFiles_ = expanded; });
    if (get_height() > 0) changedFilesPanel_->setMaxListHeight(get_height() / 2);
    changedSection_.append(*changedFilesPanel_);
    changedSection_.append(*makeRule());
    changedSection_.set_visible(true);
}

void ChatPanel::agentBridgeChanged() {
    syncMessages();
    const bool processing = agentBridge_->isProcessing();
    if (processing == wasProcessing_) return;
    wasProcessing_ = processing;
    thinkingRow_.set_visible(processing);
    messageList_->footerChanged();
    if (processing) {
        spinner_.start();
        scroll_->scrollTo([this]() { return messageList_->footerInView(); },
                          ScrollAnimation::Anchor::bottom, messageScroll,
                          ScrollAnimation::WhileMissing::headToEnd);
    } else {
        spinner_.stop();
        if (!appState_.advancedMode()) later(inputFocusDelay, [this] { focusInput(); });
    }
    refreshSendButton();
}

void ChatPanel::syncMessages() {
    const bool wasEmpty = messageList_->size() == 0;
    if (!messageList_->setMessages(agentBridge_->chatMessages()) || messageList_->size() == 0)
        return;
    // A conversation shown afresh (the panel opening on it) starts at its end: there is no
    // earlier place to move from, and sliding past every message would build them all.
    if (wasEmpty) {
        messageList_->showEnd();
        return;
    }
    // The newest message has a widget once the list has scrolled near it.
    scroll_->scrollTo(
        [this]() -> Gtk::Widget* {
            const std::size_t count = messageList_->size();
            return count == 0 ? nullptr : messageList_->viewAt(count - 1);
        },
        ScrollAnimation::Anchor::bottom, messageScroll, ScrollAnimation::WhileMissing::headToEnd);
}

std::vector<ChatMessageView*> ChatPanel::messageViews() const { return messageList_->views(); }

void ChatPanel::refreshSendButton() {
    // The look follows the text only; the agent's work only disables it.
    const bool hasText = !inputText_.empty();
    if (hasText)
        sendButton_.add_css_class("vantry-send-ready");
    else
        sendButton_.remove_css_class("vantry-send-ready");
    sendButton_.set_sensitive(hasText && !(agentBridge_ && agentBridge_->isProcessing()));
}

// --- Focus.

void ChatPanel::focusInput() {
    if (appState_.advancedMode() || !mentionField_->get_root()) return;
    mentionField_->focusField();
}

void ChatPanel::focusTerminal() {
    if (terminalView_) terminalView_->requestFocus();
}

void ChatPanel::later(std::chrono::milliseconds delay, std::function<void()> work) {
    MainQueue::postAfter(delay, [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

}  // namespace vantry
