#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas_toolbar.h"
#include "canvas/element_overlay.h"
#include "canvas/error_overlay.h"
#include "canvas/processing_indicator.h"
#include "canvas/server_status_bar.h"
#include "canvas/source_hint.h"
#include "inspect/element_info.h"
#include "platform/app_notifications.h"
#include "project/project_info.h"

namespace vantry {

class AgentBridge;
class AppState;
class CanvasState;
class ChatPanel;
class DevServer;
class GitStatusCompact;
class PreviewPageAdapter;
class PreviewWebView;
struct RestoreReport;
class WidthClamp;

// The editing screen, shown while AppState's screen is the canvas: the toolbar, the running
// application's preview with the inspect highlight, the source hint, the error overlay, the
// agent's progress badge and the server status bar layered over it, and the chat column
// beside it on demand. It owns the screen's CanvasState, follows the published state of
// AppState and of its current development server and agent bridge, and answers the
// app-wide commands while it is on screen. Main thread only.
class CanvasView : public Gtk::Box {
  public:
    // The chat column's width, in chat mode and in advanced mode alike.
    static constexpr int chatPanelWidth = 340;

    explicit CanvasView(AppState& appState);
    ~CanvasView() override;
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    // "http://localhost:" and the project's port, 3000 without a project. The preview
    // loads it once the development server is ready, and not before.
    static std::string previewURL(const std::optional<ProjectInfo>& projectInfo);

    // The actions of the overlays, the status bar and the chat column.
    // Hands the shown error to the agent (no checkpoint first) after clearing the errors.
    void fixError();
    void dismissError();
    // One step back in the checkpoints; the overlay stays until its text is cleared.
    void revertChange();
    void restartServer();
    void closeChatPanel();

    bool showChatPanel() const { return showChatPanel_; }
    // The clicked element waiting for the chat panel.
    const std::optional<ElementInfo>& selectedElementContext() const {
        return selectedElementContext_;
    }

    // The parts, for tests.
    CanvasState& canvasState() { return *canvasState_; }
    PreviewWebView& previewWebView() { return *preview_; }
    CanvasToolbar& toolbar() { return toolbar_; }
    GitStatusCompact* gitStatus() { return gitStatus_.get(); }
    ElementOverlay& elementOverlay() { return elementOverlay_; }
    SourceHint& sourceHint() { return sourceHint_; }
    ErrorOverlay& errorOverlay() { return errorOverlay_; }
    ProcessingIndicator& processingIndicator() { return processingIndicator_; }
    ServerStatusBar& statusBar() { return statusBar_; }
    Gtk::Revealer& chatColumn() { return chatRevealer_; }
    // Present from the column's opening until it has slid out again.
    ChatPanel* chatPanel() { return chatPanel_; }
    Gtk::Overlay& canvasArea() { return canvasArea_; }
    bool isObservingCommands() const { return !appObservers_.empty(); }

  private:
    // Coming on screen and leaving it.
    void startUp();
    void tearDown();
    void setupNotificationObservers();
    void removeNotificationObservers();
    void setupEscapeMonitor();
    void removeEscapeMonitor();
    bool handleEscapeKey(guint keyval);

    void setShowChatPanel(bool show);
    void handleElementSelected(const ElementInfo& element);
    void changeReverted(const RestoreReport& report);

    // Follows the development server and agent bridge of the session AppState holds now.
    void followServices();
    // Shows a git control for the session's git manager, a new one when the manager changed.
    void followGitManager();
    // Shows the current state of everything observed.
    void update();
    // Whether the preview may load: the development server Vantry started runs, is ready
    // and holds its port. Until then the preview is paused and shows its placeholder, so a
    // program that took the port is never shown.
    bool serverShowable() const;
    void followServerReadiness();
    // Makes the chat panel when the column opens; it goes once the column has slid out.
    void updateChatPanel();
    void releaseHiddenChatPanel();
    bool placeOverlayChild(Gtk::Widget* widget, Gdk::Rectangle& allocation);

    std::optional<std::string> errorText() const;

    AppState& appState_;
    std::shared_ptr<CanvasState> canvasState_;
    bool showChatPanel_ = false;
    bool previewShowable_ = false;
    std::optional<ElementInfo> selectedElementContext_;

    std::vector<sigc::connection> appObservers_;
    Glib::RefPtr<Gtk::EventControllerKey> escapeMonitor_;
    sigc::connection projectChanged_;
    sigc::connection canvasStateChanged_;
    std::weak_ptr<DevServer> observedServer_;
    sigc::connection serverChanged_;
    std::weak_ptr<DevServer> observedBackend_;
    sigc::connection backendChanged_;
    std::weak_ptr<AgentBridge> observedBridge_;
    sigc::connection bridgeChanged_;

    CanvasToolbar toolbar_;
    // The toolbar's git control, while the project has a git manager.
    std::unique_ptr<GitStatusCompact> gitStatus_;
    Gtk::Box split_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Overlay canvasArea_;
    std::unique_ptr<PreviewWebView> preview_;
    std::shared_ptr<PreviewPageAdapter> previewPage_;
    ElementOverlay elementOverlay_;
    SourceHint sourceHint_;
    ErrorOverlay errorOverlay_;
    ProcessingIndicator processingIndicator_;
    ServerStatusBar statusBar_;

    // The chat column: a divider and the chat panel, made afresh each time it opens.
    Gtk::Revealer chatRevealer_;
    Gtk::Box chatColumn_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Separator chatDivider_{Gtk::Orientation::VERTICAL};
    ChatPanel* chatPanel_ = nullptr;
    std::unique_ptr<WidthClamp> chatPanelClamp_;  // holds the panel at the column's width
};

}  // namespace vantry
