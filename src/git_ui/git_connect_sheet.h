#pragma once

#include <gtkmm.h>

#include "git_ui/git_sheet.h"

namespace vantry {

class GitHubAuthManager;

// The sheet through which the user connects Vantry to a GitHub account, and sees or ends
// the connection. Under a fixed header it shows one of four views, chosen by the account's
// sign-in state alone: the benefits with "Continue with GitHub", the wait for the browser,
// the signed-in user with "Done" and "Disconnect", or the failure with "Try Again". It
// keeps no state of its own; the sign-in and its callback belong to the account, so a
// sign-in finished after the sheet closed still counts.
class GitConnectSheet : public GitSheet {
  public:
    GitConnectSheet(Gtk::Window* parent, GitHubAuthManager& gitHubAuth);
    ~GitConnectSheet() override;

    // The parts, for tests.
    Gtk::Widget& notConnectedView() { return notConnected_; }
    Gtk::Widget& connectingView() { return connecting_; }
    Gtk::Widget& connectedView() { return connected_; }
    Gtk::Widget& errorView() { return error_; }
    Gtk::Button& continueButton() { return *continue_; }
    Gtk::Button& openAgainButton() { return *openAgain_; }
    Gtk::Button& doneButton() { return *done_; }
    Gtk::Button& disconnectButton() { return *disconnect_; }
    Gtk::Button& tryAgainButton() { return *tryAgain_; }
    Gtk::Button& cancelButton() { return *cancel_; }
    Gtk::Label& signedInLabel() { return *signedIn_; }
    Gtk::Label& errorMessageLabel() { return *errorMessage_; }
    Gtk::ScrolledWindow& errorMessageArea() { return *errorScroller_; }
    Gtk::Button& closeButton() { return *close_; }

  private:
    void buildNotConnectedView();
    void buildConnectingView();
    void buildConnectedView();
    void buildErrorView();
    // Shows the view of the account's current state.
    void update();

    GitHubAuthManager& gitHubAuth_;
    Gtk::Box notConnected_{Gtk::Orientation::VERTICAL};
    Gtk::Box connecting_{Gtk::Orientation::VERTICAL};
    Gtk::Box connected_{Gtk::Orientation::VERTICAL};
    Gtk::Box error_{Gtk::Orientation::VERTICAL};
    Gtk::Button* continue_ = nullptr;
    Gtk::Button* openAgain_ = nullptr;
    Gtk::Button* done_ = nullptr;
    Gtk::Button* disconnect_ = nullptr;
    Gtk::Button* tryAgain_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Label* signedIn_ = nullptr;
    Gtk::Label* errorMessage_ = nullptr;
    Gtk::ScrolledWindow* errorScroller_ = nullptr;
    Gtk::Button* close_ = nullptr;
    sigc::connection accountChanged_;
};

}  // namespace vantry
