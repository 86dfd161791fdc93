#include "canvas/canvas_view.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "canvas/preview_page_adapter.h"
#include "canvas/preview_web_view.h"
#include "canvas/width_clamp.h"
#include "chat/chat_panel.h"
#include "git/github_auth_manager.h"
#include "git_ui/git_status_compact.h"
#include "inspect/element_mapper.h"
#include "preview/canvas_state.h"
#include "preview/error_overlay_rules.h"
#include "preview/source_hint_rules.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "tracking/git_diff_tracker.h"
#include "widgets/accessible_name.h"
#include "widgets/palette.h"
#include "widgets/restore_alert.h"

namespace vantry {

namespace {

constexpr int chatSlideMilliseconds = 200;
constexpr int badgeInset = 16;
constexpr int minimumWidth = 900;
constexpr int minimumHeight = 600;
constexpr std::int64_t portWithoutProject = 3000;

PreviewWebView::Options previewOptions() {
    PreviewWebView::Options options;
    // The page gets the same inspector text that the mapper evaluates again after a load.
    options.inspectorScript = ElementMapper::inspectorScript();
    return options;
}

}  // namespace

CanvasView::CanvasView(AppState& appState)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      appState_(appState),
      canvasState_(std::make_shared<CanvasState>()),
      toolbar_({.back =
                    [this] {
                        if (auto page = canvasState_->webView()) page->goBack();
                    },
                .forward =
                    [this] {
                        if (auto page = canvasState_->webView()) page->goForward();
                    },
                .refresh =
                    [this] {
                        if (auto page = canvasState_->webView()) page->reload();
                    },
                .toggleInspect = [this] { canvasState_->toggleInspectMode(); },
                .toggleChat = [this] { setShowChatPanel(!showChatPanel_); },
                .navigate = [this](const std::string& text) { canvasState_->navigate(text); }}),
      preview_(std::make_unique<PreviewWebView>(previewOptions())),
      errorOverlay_([this] { fixError(); }, [this] { revertChange(); }, [this] { dismissError(); }),
      statusBar_([this] { restartServer(); }) {
    // The canvas, chat and git rules come with the first canvas, not with the program.
    Palette::installCanvasStyles(Gdk::Display::get_default());
    add_css_class("vantry-canvas");
    set_hexpand(true);
    set_vexpand(true);

    // The canvas area: the preview with its layers, each drawn above the ones before it.
    preview_->set_hexpand(true);
    preview_->set_vexpand(true);
    AccessibleName::asGroup(canvasArea_);
    canvasArea_.set_child(*preview_);
    canvasArea_.set_hexpand(true);
    canvasArea_.set_vexpand(true);
    canvasArea_.add_overlay(elementOverlay_);
    sourceHint_.set_halign(Gtk::Align::START);
    sourceHint_.set_valign(Gtk::Align::START);
    canvasArea_.add_overlay(sourceHint_);
    canvasArea_.add_overlay(errorOverlay_);
    processingIndicator_.set_halign(Gtk::Align::END);
    processingIndicator_.set_valign(Gtk::Align::END);
    processingIndicator_.set_margin(badgeInset);
    canvasArea_.add_overlay(processingIndicator_);
    statusBar_.set_valign(Gtk::Align::END);
    canvasArea_.add_overlay(statusBar_);
    canvasArea_.signal_get_child_position().connect(
        sigc::mem_fun(*this, &CanvasView::placeOverlayChild), false);
    for (Gtk::Widget* layer : std::initializer_list<Gtk::Widget*>{
             &elementOverlay_, &sourceHint_, &errorOverlay_, &processingIndicator_, &statusBar_})
        layer->set_visible(false);

    // The chat column slides in from the trailing edge; the panel is made when it opens.
    chatColumn_.append(chatDivider_);
    chatRevealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_LEFT);
    chatRevealer_.set_transition_duration(chatSlideMilliseconds);
    chatRevealer_.set_child(chatColumn_);
    chatRevealer_.set_reveal_child(false);
    // The column keeps its own width; the preview takes the rest.
    chatRevealer_.set_hexpand(false);
    chatRevealer_.property_child_revealed().signal_changed().connect(
        sigc::mem_fun(*this, &CanvasView::releaseHiddenChatPanel));

    split_.add_css_class("vantry-canvas-split");
    split_.set_size_request(minimumWidth, minimumHeight);
    split_.set_hexpand(true);
    split_.set_vexpand(true);
    split_.append(canvasArea_);
    split_.append(chatRevealer_);

    append(toolbar_);
    append(split_);

    previewPage_ = std::make_shared<PreviewPageAdapter>(*preview_, *canvasState_);
    PreviewPageAdapter::attach(previewPage_);

    canvasStateChanged_ = canvasState_->signalChanged().connect([this] { update(); });
    projectChanged_ = appState_.signalProjectChanged().connect([this] {
        followServices();
        update();
    });
    signal_map().connect(sigc::mem_fun(*this, &CanvasView::startUp));
    signal_unmap().connect(sigc::mem_fun(*this, &CanvasView::tearDown));

    // The first load waits in the paused preview until the server is ready (update()).
    preview_->pause();
    preview_->load(previewURL(appState_.projectInfo()));
    followServices();
    update();
}

CanvasView::~CanvasView() {
    tearDown();
    toolbar_.setGitControl(nullptr);
    projectChanged_.disconnect();
    canvasStateChanged_.disconnect();
    serverChanged_.disconnect();
    backendChanged_.disconnect();
    bridgeChanged_.disconnect();
}

std::string CanvasView::previewURL(const std::optional<ProjectInfo>& projectInfo) {
    return "http://localhost:" +
           std::to_string(projectInfo ? projectInfo->port : portWithoutProject);
}

// Coming on screen and leaving it.

void CanvasView::startUp() {
    // A second appearance without a disappearance in between installs nothing twice.
    tearDown();
    setupNotificationObservers();
    canvasState_->elementMapper()->setDelegate(canvasState_);
    setupEscapeMonitor();
}

void CanvasView::tearDown() {
    removeNotificationObservers();
    removeEscapeMonitor();
}

void CanvasView::setupNotificationObservers() {
    // filesChanged is not observed: the preview reloads through refreshPreview.
    appObservers_.push_back(
        AppNotification::showCommandInput.observe([this] { setShowChatPanel(!showChatPanel_); }));
    appObservers_.push_back(AppNotification::refreshPreview.observe([this] {
        if (auto page = canvasState_->webView()) page->reload();
    }));
    appObservers_.push_back(
        AppNotification::toggleInspect.observe([this] { canvasState_->toggleInspectMode(); }));
    appObservers_.push_back(
        AppNotification::toggleChat.observe([this] { setShowChatPanel(!showChatPanel_); }));
    appObservers_.push_back(AppNotification::elementSelected.observe(
        sigc::mem_fun(*this, &CanvasView::handleElementSelected)));
}

void CanvasView::removeNotificationObservers() {
    for (auto& observer : appObservers_) observer.disconnect();
    appObservers_.clear();
}

void CanvasView::setupEscapeMonitor() {
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root) return;
    escapeMonitor_ = Gtk::EventControllerKey::create();
    // Capture phase on the window: the key is seen before the focused view (the page
    // included) gets it.
    escapeMonitor_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    escapeMonitor_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return handleEscapeKey(keyval); }, false);
    root->add_controller(escapeMonitor_);
}

void CanvasView::removeEscapeMonitor() {
    if (!escapeMonitor_) return;
    if (auto* widget = escapeMonitor_->get_widget()) widget->remove_controller(escapeMonitor_);
    escapeMonitor_.reset();
}

bool CanvasView::handleEscapeKey(guint keyval) {
    if (keyval != GDK_KEY_Escape || !canvasState_->inspectMode()) return false;
    canvasState_->setInspectMode(false);
    return true;
}

void CanvasView::setShowChatPanel(bool show) {
    showChatPanel_ = show;
    update();
}

void CanvasView::handleElementSelected(const ElementInfo& element) {
    showChatPanel_ = true;
    selectedElementContext_ = element;
    update();
    if (chatPanel_) chatPanel_->setElementContext(selectedElementContext_);
}

// The actions.

std::optional<std::string> CanvasView::errorText() const {
    const auto& server = appState_.devServer();
    const auto& bridge = appState_.agentBridge();
    // Packages that are not installed are no build error: the status bar says so, and
    // neither fixing nor reverting the user's code would help.
    const bool buildError = server && !server->packagesMissing();
    return canvasErrorText(buildError ? server->lastError() : std::nullopt,
                           bridge ? bridge->lastError() : std::nullopt);
}

void CanvasView::fixError() {
    const auto error = errorText();
    if (!error) return;
    dismissError();
    if (const auto bridge = appState_.agentBridge()) bridge->edit("Fix this error: " + *error);
}

void CanvasView::dismissError() {
    // Held while clearing: a change handler may run before the next line.
    if (const auto server = appState_.devServer()) server->clearLastError();
    if (const auto bridge = appState_.agentBridge()) bridge->clearLastError();
}

void CanvasView::revertChange() {
    const auto checkpoints = appState_.checkpointManager();
    if (!checkpoints) return;
    // A slot of this widget: it is emptied, and does nothing, once the canvas is gone.
    checkpoints->undoCheckpoint([reverted = sigc::slot<void(const RestoreReport&)>(
                                     sigc::mem_fun(*this, &CanvasView::changeReverted))](
                                    const RestoreReport& report) { reverted(report); });
}

// The changed-files list follows once the files are back; a revert that could not write,
// or left files alone, says so.
void CanvasView::changeReverted(const RestoreReport& report) {
    if (const auto tracker = appState_.gitDiffTracker()) tracker->refreshUncommittedChanges();
    showRestoreAlert(dynamic_cast<Gtk::Window*>(get_root()), report);
}

void CanvasView::restartServer() {
    if (const auto server = appState_.devServer()) server->restart();
    // A backend that stopped is started again with it; a running one is left alone.
    if (const auto backend = appState_.backendServer(); ServerStatusBar::backendStopped(backend)) {
        backend->restart();
    }
}

void CanvasView::closeChatPanel() { setShowChatPanel(false); }

// Following the state.

void CanvasView::followServices() {
    const auto& server = appState_.devServer();
    if (!server || server != observedServer_.lock()) {
        serverChanged_.disconnect();
        observedServer_ = server;
        if (server) serverChanged_ = server->signalChanged().connect([this] { update(); });
    }
    const auto& bridge = appState_.agentBridge();
    if (!bridge || bridge != observedBridge_.lock()) {
        bridgeChanged_.disconnect();
        observedBridge_ = bridge;
        if (bridge) bridgeChanged_ = bridge->signalChanged().connect([this] { update(); });
    }
    const auto& backend = appState_.backendServer();
    if (!backend || backend != observedBackend_.lock()) {
        backendChanged_.disconnect();
        observedBackend_ = backend;
        if (backend) backendChanged_ = backend->signalChanged().connect([this] { update(); });
    }
    statusBar_.setServer(server);
    statusBar_.setBackend(backend);
    followGitManager();
    if (chatPanel_) {
        chatPanel_->setAgentBridge(bridge);
        chatPanel_->setCheckpointManager(appState_.checkpointManager());
    }
}

void CanvasView::followGitManager() {
    const auto git = appState_.gitManager();
    if (gitStatus_ && gitStatus_->gitManager() == git) return;
    toolbar_.setGitControl(nullptr);
    gitStatus_.reset();
    if (!git) return;
    gitStatus_ = std::make_unique<GitStatusCompact>(git, GitHubAuthManager::shared(), &appState_);
    toolbar_.setGitControl(gitStatus_.get());
}

void CanvasView::update() {
    const auto& state = *canvasState_;
    toolbar_.setNavigationState(state.canGoBack(), state.canGoForward());
    toolbar_.setCurrentURL(state.currentURL());
    toolbar_.setInspectMode(state.inspectMode());
    toolbar_.setChatOpen(showChatPanel_);

    // The highlight and the source hint, only while inspecting.
    const auto& hovered = state.hoveredElement();
    const bool highlight = state.inspectMode() && hovered.has_value();
    if (highlight) elementOverlay_.setElementRect(hovered->rect);
    elementOverlay_.set_visible(highlight);
    const bool hint = highlight && hovered->source.has_value();
    if (hint) sourceHint_.setSource(*hovered->source);
    sourceHint_.set_visible(hint);
    if (hint) canvasArea_.queue_allocate();

    const auto error = errorText();
    if (error) errorOverlay_.setError(*error);
    errorOverlay_.set_visible(error.has_value());

    const auto& bridge = appState_.agentBridge();
    const bool processing = bridge && bridge->isProcessing();
    if (processing) processingIndicator_.setMessage(bridge->statusMessage().value_or("Working..."));
    processingIndicator_.set_visible(processing);

    const auto& server = appState_.devServer();
    statusBar_.set_visible((server && (!server->isReady() || server->lastError().has_value())) ||
                           ServerStatusBar::backendStopped(appState_.backendServer()));
    followServerReadiness();

    chatRevealer_.set_reveal_child(showChatPanel_);
    if (showChatPanel_)
        split_.add_css_class("vantry-chat-open");
    else
        split_.remove_css_class("vantry-chat-open");
    updateChatPanel();
}

bool CanvasView::serverShowable() const {
    // A port conflict can come with a readiness phrase ("already in use" holds "ready"):
    // the program on the port is not the one Vantry started.
    const auto& server = appState_.devServer();
    return server && server->isRunning() && server->isReady() && !server->portConflict();
}

void CanvasView::followServerReadiness() {
    // Only on a change, so a test (or a later caller) that resumes the preview itself is
    // not overruled by every redraw.
    const bool showable = serverShowable();
    if (showable == previewShowable_) return;
    previewShowable_ = showable;
    if (showable)
        preview_->resume();
    else
        preview_->pause();
}

void CanvasView::updateChatPanel() {
    if (!showChatPanel_ || chatPanel_) return;
    const auto& info = appState_.projectInfo();
    chatPanel_ = Gtk::make_managed<ChatPanel>(
        appState_, appState_.agentBridge(), appState_.checkpointManager(),
        info ? info->path : std::string(), [this] { closeChatPanel(); },
        [this] { selectedElementContext_.reset(); });
    chatPanel_->setFixedWidth(chatPanelWidth);
    chatPanel_->set_vexpand(true);
    // The column keeps its width in both modes: the terminal of advanced mode would like 80
    // columns, and the preview beside it would lose that width.
    chatPanelClamp_ = std::make_unique<WidthClamp>(*chatPanel_, chatPanelWidth);
    chatPanelClamp_->set_vexpand(true);
    chatColumn_.append(*chatPanelClamp_);
}

void CanvasView::releaseHiddenChatPanel() {
    // Only once the column has slid out, so the panel stays visible while it leaves.
    if (showChatPanel_ || chatRevealer_.get_child_revealed() || !chatPanel_) return;
    chatColumn_.remove(*chatPanelClamp_);
    // The clamp lets the panel go as it goes.
    chatPanelClamp_.reset();
    chatPanel_ = nullptr;
}

bool CanvasView::placeOverlayChild(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
    if (widget != &sourceHint_) return false;
    const auto& hovered = canvasState_->hoveredElement();
    if (!hovered) return false;
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    sourceHint_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                        naturalBaseline);
    const int width = natural;
    sourceHint_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline,
                        naturalBaseline);
    const int height = natural;
    const auto& r = hovered->rect;
    const PreviewPoint centre = sourceHintCentre(r.x, r.y, r.width, r.height);
    allocation =
        Gdk::Rectangle(static_cast<int>(std::lround(centre.x - width / 2.0)),
                       static_cast<int>(std::lround(centre.y - height / 2.0)), width, height);
    return true;
}

}  // namespace vantry
