#include "chat/terminal_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "chat/dropped_file_list.h"
#include "chat/terminal_keys.h"
#include "chat/vte_library.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "platform/process_environment.h"
#include "platform/shown_name.h"
#include "terminal/terminal_rules.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

const VteLibrary& vte() { return VteLibrary::get(); }

// Why the folder cannot be the shell's working folder, if it cannot. VTE would quietly
// start the shell in the home folder instead, so this is checked first.
std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return g_strerror(errno);
    if (!S_ISDIR(info.st_mode)) return g_strerror(ENOTDIR);
    if (::access(folder.c_str(), X_OK) != 0) return g_strerror(errno);
    return std::nullopt;
}

GdkRGBA rgba(const TerminalColour& colour) {
    return {static_cast<float>(colour.red), static_cast<float>(colour.green),
            static_cast<float>(colour.blue), 1.0f};
}

}  // namespace

void TerminalView::ObjectUnref::operator()(gpointer object) const { g_object_unref(object); }

TerminalView::TerminalView(std::string projectPath)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      projectPath_(std::move(projectPath)),
      vte_(GTK_WIDGET(g_object_ref_sink(vte().vte_terminal_new()))) {
    GtkWidget* raw = vte_.get();
    gtk_widget_set_hexpand(raw, TRUE);
    gtk_widget_set_vexpand(raw, TRUE);
    terminalWidget_ = Glib::wrap(raw);
    AccessibleName::set(*terminalWidget_, "Terminal");
    append(*terminalWidget_);

    failureLabel_.set_wrap(true);
    failureLabel_.set_selectable(true);
    failureLabel_.set_vexpand(true);
    failureLabel_.set_valign(Gtk::Align::CENTER);
    failureLabel_.set_visible(false);
    append(failureLabel_);

    applyTerminalTheme();

    // Only file lists are taken: a drag of plain text or a web link is not accepted.
    dropTarget_ = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    dropTarget_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) { return dropped(value); }, false);
    add_controller(dropTarget_);

    realized_ = signal_realize().connect([this] { attachKeyController(); });
    unrealized_ = signal_unrealize().connect([this] { detachKeyController(); });

    startShell();

    MainQueue::postAfter(std::chrono::milliseconds(150), [view = std::weak_ptr(self_)] {
        if (auto self = view.lock(); self && (*self)->get_root())
            gtk_widget_grab_focus((*self)->vte_.get());
    });
}

TerminalView::~TerminalView() {
    realized_.disconnect();
    unrealized_.disconnect();
    g_signal_handlers_disconnect_by_data(vte_.get(), this);
    detachKeyController();
    // The shell and what it started in its session are hung up, as a closing terminal
    // does, and killed when they stay.
    if (shellProcess_) shellProcess_->stop();
}

VteTerminal* TerminalView::terminal() const { return reinterpret_cast<VteTerminal*>(vte_.get()); }

void TerminalView::startShell() {
    shell_ = terminalShell();
    if (!projectPath_.empty()) {
        if (const auto problem = folderProblem(projectPath_)) {
            showFailure(*problem);
            return;
        }
    }
    GError* error = nullptr;
    pty_.reset(vte().vte_pty_new_sync(VTE_PTY_DEFAULT, nullptr, &error));
    if (!pty_) {
        showFailure(error && error->message ? error->message : "no pseudo-terminal");
        g_clear_error(&error);
        return;
    }
    vte().vte_terminal_set_pty(terminal(), static_cast<VtePty*>(pty_.get()));

    // The folder is the shell's working folder, so it starts there whatever language it
    // speaks; nothing is typed into it.
    auto environment = currentEnvironment();
    environment["VTE_VERSION"] =
        std::to_string(vte().vte_get_major_version() * 10000 + vte().vte_get_minor_version() * 100 +
                       vte().vte_get_micro_version());
    const ProcessSpec spec =
        terminalShellSpec(shell_, projectPath_, std::move(environment),
                          vte().vte_pty_get_fd(static_cast<VtePty*>(pty_.get())));
    std::string startError;
    shellProcess_ =
        ChildProcess::start(spec,
                            {.onStdout = nullptr,
                             .onStderr = nullptr,
                             .onExit =
                                 [view = std::weak_ptr(self_)](const ProcessExit& exit) {
                                     MainQueue::post([view, exit] {
                                         if (auto self = view.lock()) (*self)->childExited(exit);
                                     });
                                 }},
                            &startError);
    if (!shellProcess_) {
        showFailure(startError);
        return;
    }
    state_ = State::running;
}

void TerminalView::showFailure(const std::string& reason) {
    state_ = State::failed;
    debugLog("[Terminal] Failed to start " + shell_ + ": " + reason);
    failureLabel_.set_text("The terminal could not start " + shell_ + " in " +
                           shownName(projectPath_) + ": " + reason);
    terminalWidget_->set_visible(false);
    failureLabel_.set_visible(true);
}

void TerminalView::childExited(const ProcessExit& exit) {
    state_ = State::exited;
    debugLog("[Terminal] Process terminated with exit code: " +
             std::to_string(exit.exited ? exit.status : -1));
}

void TerminalView::applyTerminalTheme() {
    const GdkRGBA foreground = rgba(terminalForeground());
    const GdkRGBA background = rgba(terminalBackground());
    GdkRGBA palette[16];
    for (std::size_t i = 0; i < 16; ++i) palette[i] = rgba(terminalPalette()[i]);
    vte().vte_terminal_set_colors(terminal(), &foreground, &background, palette, 16);
    gtk_widget_queue_draw(vte_.get());
}

void TerminalView::requestFocus() {
    MainQueue::post([view = std::weak_ptr(self_)] {
        if (auto self = view.lock(); self && (*self)->get_root())
            gtk_widget_grab_focus((*self)->vte_.get());
    });
}

void TerminalView::injectText(const std::string& text) {
    MainQueue::post([view = std::weak_ptr(self_), text] {
        if (auto self = view.lock()) (*self)->pasteCleanText(sanitizedPasteText(text));
    });
}

bool TerminalView::pasteDroppedPaths(const std::vector<std::string>& paths) {
    const auto text = droppedPathsText(paths);
    if (!text) return false;
    pasteCleanText(*text);
    return true;
}

void TerminalView::pasteCleanText(const std::string& text) {
    // A paste, not keystrokes: with bracketed paste on, the shell takes it as one piece
    // of text even where a character could mean an editing command.
    if (!text.empty()) vte().vte_terminal_paste_text(terminal(), text.c_str());
}

bool TerminalView::dropped(const Glib::ValueBase& value) {
    // Files without a local path (another machine's, a virtual folder's) are skipped.
    return pasteDroppedPaths(localPathsOfDroppedFiles(value.gobj()));
}

// The window runs its application shortcuts in its capture phase, before any widget
// inside it sees the key. A capture controller added to the window afterwards runs ahead
// of them, so that is where the terminal claims its keys.
void TerminalView::attachKeyController() {
    detachKeyController();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    keyController_ = Gtk::EventControllerKey::create();
    keyController_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keyController_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
        false);
    window->add_controller(keyController_);
    keyWindow_ = window;
}

void TerminalView::detachKeyController() {
    if (keyWindow_ && keyController_) keyWindow_->remove_controller(keyController_);
    keyWindow_ = nullptr;
    keyController_.reset();
}

bool TerminalView::keyPressed(unsigned keyval, Gdk::ModifierType state) {
    if (!keyWindow_ || gtk_window_get_focus(keyWindow_->gobj()) != vte_.get()) return false;
    const auto has = [state](Gdk::ModifierType mask) { return (state & mask) == mask; };
    switch (terminalKeyOwner(keyval, has(Gdk::ModifierType::CONTROL_MASK),
                             has(Gdk::ModifierType::SHIFT_MASK),
                             has(Gdk::ModifierType::ALT_MASK))) {
        case TerminalKeyOwner::application:
            return false;
        case TerminalKeyOwner::copy:
            vte().vte_terminal_copy_clipboard_format(terminal(), VTE_FORMAT_TEXT);
            return true;
        case TerminalKeyOwner::paste:
            vte().vte_terminal_paste_clipboard(terminal());
            return true;
        case TerminalKeyOwner::shell:
            keyController_->forward(*terminalWidget_);
            return true;
        case TerminalKeyOwner::leaveForward:
            leave(Gtk::DirectionType::TAB_FORWARD);
            return true;
        case TerminalKeyOwner::leaveBackward:
            leave(Gtk::DirectionType::TAB_BACKWARD);
            return true;
    }
    return false;
}

void TerminalView::leave(Gtk::DirectionType direction) {
    // As the window moves the keyboard on Tab: round to the start again at the end.
    if (keyWindow_->child_focus(direction)) return;
    keyWindow_->unset_focus();
    keyWindow_->child_focus(direction);
}

}  // namespace vantry
