#include "git_ui/git_connect_sheet.h"

#include "chat/widget_style.h"
#include "git/github_auth_manager.h"
#include "git_ui/git_widgets.h"

namespace vantry {

namespace {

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
    auto* body = GitWidgets::column(24);
    body->set_margin(32);

    auto* header = GitWidgets::column(8);
    header->set_margin_top(16);
    header->append(*GitWidgets::symbol("link.circle.fill", 48, {"vantry-git-accent"}));
    header->append(*GitWidgets::text(
        "Connect to GitHub", {"vantry-git-font-20", "vantry-git-semibold", "vantry-git-primary"}));
    header->append(*centredText("Push your changes to GitHub with one click",
                                {"vantry-git-font-13", "vantry-git-secondary"}));
    body->append(*header);

    buildNotConnectedView();
    buildConnectingView();
    buildConnectedView();
    buildErrorView();
    for (auto* view : {&notConnected_, &connecting_, &connected_, &error_}) body->append(*view);
    body->append(*GitWidgets::flexibleSpace());
    // The sheet keeps its size: a view taller than it (a long failure) scrolls.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*body);
    set_child(*scroller);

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
    // A long message wraps, and the sheet keeps its size: what does not fit is cut.
    errorMessage_->set_lines(3);
    errorMessage_->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*errorMessage_);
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
    notConnected_.set_visible(state.kind() == Kind::notConnected);
    connecting_.set_visible(state.kind() == Kind::connecting);
    connected_.set_visible(state.kind() == Kind::connected);
    error_.set_visible(state.kind() == Kind::error);
    if (const auto* user = state.user())
        signedIn_->set_text(validText("Signed in as @" + user->login));
    errorMessage_->set_text(validText(state.message()));
}

}  // namespace vantry
