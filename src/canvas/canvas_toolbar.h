#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "canvas/url_bar.h"

namespace vantry {

// The canvas's toolbar: Back, Forward and Refresh on the leading side, the address bar in
// the middle, and the git control (for a git project) and the inspect and chat switches on
// the trailing side. It shows what it is
// told and reports clicks; the canvas view wires both.
class CanvasToolbar : public Gtk::CenterBox {
  public:
    struct Actions {
        std::function<void()> back;
        std::function<void()> forward;
        std::function<void()> refresh;
        std::function<void()> toggleInspect;
        std::function<void()> toggleChat;
        std::function<void(const std::string&)> navigate;
    };

    explicit CanvasToolbar(Actions actions);

    void setNavigationState(bool canGoBack, bool canGoForward);
    void setCurrentURL(const std::string& url) { urlBar_.setCurrentURL(url); }
    void setInspectMode(bool on);
    void setChatOpen(bool open);
    // Shows the git control first in the trailing group, in place of the one shown before;
    // none takes it away. The caller keeps the control and takes it away before it goes.
    void setGitControl(Gtk::Widget* control);

    // For tests.
    Gtk::Button& backButton() { return back_; }
    Gtk::Button& forwardButton() { return forward_; }
    Gtk::Button& refreshButton() { return refresh_; }
    Gtk::ToggleButton& inspectButton() { return inspect_; }
    Gtk::ToggleButton& chatButton() { return chat_; }
    URLBar& urlBar() { return urlBar_; }
    Gtk::Widget* gitControl() { return gitControl_; }

  private:
    // Shows a switch's state without reporting it as a click.
    static void showActive(Gtk::ToggleButton& button, sigc::connection& toggled, bool active);

    Actions actions_;
    Gtk::Box leading_{Gtk::Orientation::HORIZONTAL, 2};
    Gtk::Button back_;
    Gtk::Button forward_;
    Gtk::Button refresh_;
    URLBar urlBar_;
    Gtk::Box trailing_{Gtk::Orientation::HORIZONTAL, 2};
    Gtk::Widget* gitControl_ = nullptr;
    Gtk::ToggleButton inspect_;
    Gtk::ToggleButton chat_;
    sigc::connection inspectToggled_;
    sigc::connection chatToggled_;
};

}  // namespace vantry
