#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace vantry {

class DevServer;

// The strip along the bottom of the preview while the development server is not ready or
// reported an error, or the backend server has stopped: a coloured dot and a status word,
// an excerpt of the error, the backend's stop, a button that frees a taken port, and
// "Restart Server". It follows the servers' published state and keeps none of its own.
class ServerStatusBar : public Gtk::Box {
  public:
    explicit ServerStatusBar(std::function<void()> onRestart);
    ~ServerStatusBar() override;

    // The server shown; none shows a stopped server with nothing to act on.
    void setServer(const std::shared_ptr<DevServer>& server);
    // The project's backend server, or none.
    void setBackend(const std::shared_ptr<DevServer>& backend);

    // Whether the backend has stopped on its own, or could not start: nothing will run it
    // again without a restart.
    static bool backendStopped(const std::shared_ptr<DevServer>& backend);

    // For tests: what the bar shows.
    const Gtk::Label& statusLabel() const { return statusLabel_; }
    const Gtk::Label& errorLabel() const { return errorLabel_; }
    const Gtk::Label& backendLabel() const { return backendLabel_; }
    const Gtk::Widget& statusDot() const { return dot_; }
    Gtk::Button& portButton() { return portButton_; }
    const Gtk::Label& portButtonLabel() const { return portLabel_; }
    Gtk::Button& restartButton() { return restartButton_; }

  private:
    // Shows server in the place of shown, following its changes.
    void follow(std::weak_ptr<DevServer>& shown, sigc::connection& changed,
                const std::shared_ptr<DevServer>& server);
    void refresh();
    void killPortAndRestart();

    std::function<void()> onRestart_;
    std::weak_ptr<DevServer> server_;
    sigc::connection serverChanged_;
    std::weak_ptr<DevServer> backend_;
    sigc::connection backendChanged_;

    Gtk::Box dot_;
    Gtk::Label statusLabel_;
    Gtk::Box spacer_;
    Gtk::Label errorLabel_;
    Gtk::Label backendLabel_;
    Gtk::Button portButton_;
    Gtk::Box portContent_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image portIcon_;
    Gtk::Label portLabel_;
    Gtk::Button restartButton_;
    Gtk::Box restartContent_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image restartIcon_;
    Gtk::Label restartLabel_;
};

}  // namespace vantry
