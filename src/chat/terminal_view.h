#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"

typedef struct _VteTerminal VteTerminal;

namespace vantry {

// The embedded terminal of advanced mode: the user's shell, started in the project folder
// in a VTE terminal with the application's light colours. VTE is the platform's terminal
// component; this class is its one owner and the only place that starts a shell in it.
//
// Text from outside the keyboard (an element's description, dropped file names) is
// cleaned and pasted, never typed as keystrokes: it lands on the command line and runs
// only when the user presses Return. While the terminal has keyboard focus, Control and
// Alt keys and Escape go to the shell ahead of the application's shortcuts.
//
// One view runs one shell, started on construction. When the shell ends the view keeps
// its last screen and a line goes to the debug log; when it cannot start, the pane says
// why. The shell is a child of the process layer: when the view goes it is hung up (and
// killed if it stays), and at quit it ends with every other child.
class TerminalView : public Gtk::Box {
  public:
    enum class State { starting, running, exited, failed };

    explicit TerminalView(std::string projectPath);
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    const std::string& projectPath() const { return projectPath_; }

    // Gives the terminal keyboard focus on the next turn of the main loop, when it is in
    // a window by then; otherwise the request is dropped.
    void requestFocus();

    // Pastes text into the shell's command line on the next turn of the main loop,
    // cleaned of control characters and line ends and capped in length (see
    // sanitizedPasteText). Nothing is added and nothing is run.
    void injectText(const std::string& text);

    // Pastes the paths of dropped files, each quoted as one shell word, separated and
    // followed by one space. False, with nothing pasted, when no path is usable.
    bool pasteDroppedPaths(const std::vector<std::string>& paths);

    State state() const { return state_; }
    const std::string& shell() const { return shell_; }

    // The VTE widget, its drop target and the label shown when the shell cannot start.
    VteTerminal* terminal() const;
    Gtk::Widget& terminalWidget() { return *terminalWidget_; }
    const Glib::RefPtr<Gtk::DropTarget>& dropTarget() const { return dropTarget_; }
    Gtk::Label& failureLabel() { return failureLabel_; }

  private:
    void startShell();
    void applyTerminalTheme();
    void showFailure(const std::string& reason);
    void childExited(const ProcessExit& exit);
    bool dropped(const Glib::ValueBase& value);
    void pasteCleanText(const std::string& text);

    void attachKeyController();
    void detachKeyController();
    bool keyPressed(unsigned keyval, Gdk::ModifierType state);
    // Moves the keyboard out of the terminal (Control+Tab, Control+Shift+Tab).
    void leave(Gtk::DirectionType direction);

    const std::string projectPath_;
    std::string shell_;
    State state_ = State::starting;

    struct ObjectUnref {
        void operator()(gpointer object) const;
    };
    std::unique_ptr<GtkWidget, ObjectUnref> vte_;
    Gtk::Widget* terminalWidget_ = nullptr;   // the wrapper of vte_, owned by it
    std::unique_ptr<void, ObjectUnref> pty_;  // the VtePty the shell runs on
    std::shared_ptr<ChildProcess> shellProcess_;
    Gtk::Label failureLabel_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;

    // Installed on the window while the view is realized, so the shell's keys are seen
    // before the window's application shortcuts.
    Glib::RefPtr<Gtk::EventControllerKey> keyController_;
    Gtk::Window* keyWindow_ = nullptr;
    sigc::connection realized_;
    sigc::connection unrealized_;

    std::shared_ptr<TerminalView*> self_ = std::make_shared<TerminalView*>(this);
};

}  // namespace vantry
