#include "git_ui/git_connect_sheet.h"

#include <algorithm>

#include "git/github_auth_manager.h"
#include "git_ui/git_widgets.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// Between the header and a view; between the header's parts; between a view's parts.
constexpr int stackSpacing = 12;
constexpr int headerSpacing = 4;
constexpr int viewSpacing = 8;
// A failure's message area is never shorter than this; a longer message takes the room
// the sheet has left, and scrolls beyond it.
constexpr int messageAreaMinimum = 32;

// The area of a failure's message: as tall as the wrapped message at the width it is
// given, or, when the sheet has less room, what is left (never under the minimum), with
// the rest of the message scrolled.
class MessageArea : public Gtk::ScrolledWindow {
  public:
    MessageArea() {
        set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        add_css_class("vantry-connect-message");
    }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        Gtk::ScrolledWindow::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline,
                                           naturalBaseline);
        const auto* child = get_child();
        if (orientation != Gtk::Orientation::VERTICAL || !child) return;
        int childMinimum = 0, childNatural = 0, ignored = 0;
        child->measure(orientation, forSize, childMinimum, childNatural, ignored, ignored);
        minimum = messageAreaMinimum;
        natural = std::max(minimum, childNatural);
    }
};

// The filled button of a state view: the title in white on the accent colour, 120 wide.
Gtk::Button* primaryButton(const char* title) {
    auto* label =
        GitWidgets::text(title, {"vantry-git-font-13", "vantry-git-medium", "vantry-git-on-fill",
                                 "vantry-git-fill", "vantry-git-primary-label"});
    label->set_size_request(120, -1);
    auto* button = GitWidgets::plainButton(*label);
    button->set_halign(Gtk::Align::CENTER);
    return button;
}

// The quiet button of a state view: the title alone, in the secondary text colour.
Gtk::Button* secondaryButton(const char* title) {
    auto* button = GitWidgets::plainButton(
        *GitWidgets::text(title, {"vantry-git-font-12", "vantry-git-secondary"}));
    button->set_halign(Gtk::Align::CENTER);
    return button;
}

Gtk::Label* centredText(const std::string& text, std::initializer_list<const char*> cssClasses) {
    auto* label = GitWidgets::text(text, cssClasses);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_halign(Gtk::Align::CENTER);
    return label;
}

Gtk::Widget* benefitRow(const char* symbol, const char* text) {
    auto* row = GitWidgets::row(12);
    auto* icon = GitWidgets::symbol(symbol, 16, {"vantry-git-accent"});
    icon->set_size_request(24, -1);
    row->append(*icon);
    row->append(*GitWidgets::text(text, {"vantry-git-font-13", "vantry-git-primary"}));
    return row;
}

}  // namespace

GitConnectSheet::GitConnectSheet(Gtk::Window* parent, GitHubAuthManager& gitHubAuth)
    : GitSheet(parent, "Connect to GitHub", {.width = 400, .height = 350}),
      gitHubAuth_(gitHubAuth) {
    // Everything each view shows fits the sheet inside its 32 of padding: the header
    // starts at that padding, and the views keep closer to it and within themselves than
    // a roomier sheet would.
    auto* body = GitWidgets::column(stackSpacing);
    body->set_margin(32);
    body->set_valign(Gtk::Align::START);

    auto* header = GitWidgets::column(headerSpacing);
    header->append(*GitWidgets::symbol("link.circle.fill", 48, {"vantry-git-accent"}));
    header->append(*GitWidgets::text(
        "Connect to GitHub", {"vantry-git-font-20", "vantry-git-semibold", "vantry-git-primary"}));
    header->append(*centredText("Push your changes to GitHub with one click",
                                {"vantry-git-font-13", "vantry-git-secondary"}));
    body->append(*header);

    for (auto* view : {&notConnected_, &connecting_, &connected_, &error_})
        view->set_spacing(viewSpacing);
    buildNotConnectedView();
    buildConnectingView();
    buildConnectedView();
    buildErrorView();
    for (auto* view : {&notConnected_, &connecting_, &connected_, &error_}) body->append(*view);
    // The close button in the corner closes the sheet from every view, the wait for the
    // browser included.
    auto* sheet = Gtk::make_managed<Gtk::Overlay>();
    AccessibleName::asGroup(*sheet);
    sheet->set_child(*body);
    close_ = makeCloseButton();
    close_->set_valign(Gtk::Align::START);
    close_->set_margin(12);
    sheet->add_overlay(*close_);
    set_child(*sheet);

    accountChanged_ = gitHubAuth_.signalChanged().connect([this] { update(); });
    update();
}

GitConnectSheet::~GitConnectSheet() { accountChanged_.disconnect(); }

void GitConnectSheet::buildNotConnectedView() {
    auto* benefits = GitWidgets::column(8);
    benefits->set_margin_top(8);
    benefits->set_margin_bottom(8);
    benefits->set_halign(Gtk::Align::CENTER);
    benefits->append(*benefitRow("arrow.up.circle", "Push changes to your team"));
    benefits->append(*benefitRow("arrow.down.circle", "Pull updates from others"));
    benefits->append(*benefitRow("clock.arrow.circlepath", "Keep your work backed up"));
    notConnected_.append(*benefits);

    auto* label = GitWidgets::row(8, {"vantry-git-dark-fill", "vantry-git-on-fill"});
    label->set_halign(Gtk::Align::FILL);
    auto* inner = GitWidgets::row(8);
    inner->set_hexpand(true);
    inner->set_halign(Gtk::Align::CENTER);
    inner->append(*GitWidgets::symbol("arrow.right.circle.fill", 16));
    inner->append(
        *GitWidgets::text("Continue with GitHub", {"vantry-git-font-13", "vantry-git-semibold"}));
    label->append(*inner);
    continue_ = GitWidgets::plainButton(*label);
    continue_->set_hexpand(true);
    continue_->signal_clicked().connect([this] { gitHubAuth_.startOAuthFlow(); });
    notConnected_.append(*continue_);

    notConnected_.append(*GitWidgets::text("You'll be redirected to GitHub to sign in",
                                           {"vantry-git-font-11", "vantry-git-secondary"}));
}

void GitConnectSheet::buildConnectingView() {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*spinner);
    spinner->set_size_request(19, 19);
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->start();
    connecting_.append(*spinner);
    connecting_.append(
        *GitWidgets::text("Waiting for GitHub...", {"vantry-git-font-13", "vantry-git-secondary"}));
    connecting_.append(*GitWidgets::text("Complete the sign-in in your browser",
                                         {"vantry-git-font-12", "vantry-git-secondary"}));
    openAgain_ = GitWidgets::plainButton(
        *GitWidgets::text("Open GitHub again", {"vantry-git-font-12", "vantry-git-accent"}));
    openAgain_->set_halign(Gtk::Align::CENTER);
    openAgain_->signal_clicked().connect([this] { gitHubAuth_.startOAuthFlow(); });
    connecting_.append(*openAgain_);
}

void GitConnectSheet::buildConnectedView() {
    connected_.append(*GitWidgets::symbol("checkmark.circle.fill", 32, {"vantry-git-green"}));
    auto* texts = GitWidgets::column(4);
    texts->append(*GitWidgets::text(
        "Connected!", {"vantry-git-font-16", "vantry-git-semibold", "vantry-git-primary"}));
    signedIn_ = centredText("", {"vantry-git-font-13", "vantry-git-secondary"});
    texts->append(*signedIn_);
    connected_.append(*texts);
    done_ = primaryButton("Done");
    done_->signal_clicked().connect([this] { dismiss(); });
    connected_.append(*done_);
    disconnect_ = secondaryButton("Disconnect");
    disconnect_->signal_clicked().connect([this] { gitHubAuth_.disconnect(); });
    connected_.append(*disconnect_);
}

void GitConnectSheet::buildErrorView() {
    error_.append(*GitWidgets::symbol("exclamationmark.triangle.fill", 32, {"vantry-git-orange"}));
    auto* texts = GitWidgets::column(4);
    texts->append(
        *GitWidgets::text("Something went wrong",
                          {"vantry-git-font-16", "vantry-git-semibold", "vantry-git-primary"}));
    errorMessage_ = centredText("", {"vantry-git-font-13", "vantry-git-secondary"});
    // The whole message, wrapped; one too long for the sheet scrolls in its own area, so
    // that both buttons stay in view.
    errorScroller_ = Gtk::make_managed<MessageArea>();
    errorScroller_->set_hexpand(true);
    errorMessage_->set_halign(Gtk::Align::FILL);
    errorScroller_->set_child(*errorMessage_);
    texts->append(*errorScroller_);
    error_.append(*texts);
    tryAgain_ = primaryButton("Try Again");
    tryAgain_->signal_clicked().connect([this] { gitHubAuth_.startOAuthFlow(); });
    error_.append(*tryAgain_);
    cancel_ = secondaryButton("Cancel");
    cancel_->signal_clicked().connect([this] { dismiss(); });
    error_.append(*cancel_);
}

void GitConnectSheet::update() {
    using Kind = GitHubAuthState::Kind;
    const auto& state = gitHubAuth_.authState();
    // Return presses the view's filled button; the wait for the browser has none.
    switch (state.kind()) {
        case Kind::notConnected:
            setDefaultButton(continue_);
            break;
        case Kind::connecting:
            setDefaultButton(nullptr);
            break;
        case Kind::connected:
            setDefaultButton(done_);
            break;
        case Kind::error:
            setDefaultButton(tryAgain_);
            break;
    }
    notConnected_.set_visible(state.kind() == Kind::notConnected);
    connecting_.set_visible(state.kind() == Kind::connecting);
    connected_.set_visible(state.kind() == Kind::connected);
    error_.set_visible(state.kind() == Kind::error);
    if (const auto* user = state.user())
        signedIn_->set_text(validText("Signed in as @" + user->login));
    errorMessage_->set_text(validText(state.message()));
}

}  // namespace vantry
