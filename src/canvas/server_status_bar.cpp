/*
 * Keeps a row of labels and buttons in step with two servers held by weak reference. setServer and
 * setBackend both go through follow, which moves a change subscription to the given server and
 * then calls refresh; a change signal from either server leads to refresh too. refresh reads both
 * servers afresh, so it need not know which one changed. Clicks go the other way: one button acts
 * on the server itself, the other calls the callback given at construction.
 */
#include "canvas/server_status_bar.h"

#include "preview/server_status_rules.h"
#include "project/dev_server.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

const char* dotClass(ServerStatusColor colour) {
    switch (colour) {
        case ServerStatusColor::red:
            return "red";
        case ServerStatusColor::green:
            return "green";
        case ServerStatusColor::orange:
            return "orange";
        case ServerStatusColor::gray:
            // Gray leaves the switch for the shared return, which also covers a value outside the
            // enumeration.
            break;
    }
    return "gray";
}

}  // namespace

ServerStatusBar::ServerStatusBar(std::function<void()> onRestart)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), onRestart_(std::move(onRestart)) {
    add_css_class("vantry-status-bar");

    dot_.add_css_class("vantry-status-dot");
    dot_.set_valign(Gtk::Align::CENTER);
    dot_.set_halign(Gtk::Align::CENTER);
    statusLabel_.add_css_class("vantry-status-text");
    spacer_.set_hexpand(true);

    errorLabel_.add_css_class("vantry-status-error");
    errorLabel_.set_use_markup(false);
    errorLabel_.set_single_line_mode(true);
    errorLabel_.set_ellipsize(Pango::EllipsizeMode::END);

    backendLabel_.add_css_class("vantry-status-error");
    backendLabel_.set_use_markup(false);
    backendLabel_.set_single_line_mode(true);
    backendLabel_.set_ellipsize(Pango::EllipsizeMode::END);

    AccessibleName::hide(portIcon_);
    portIcon_.set_from_icon_name("process-stop-symbolic");
    portLabel_.set_use_markup(false);
    portContent_.append(portIcon_);
    portContent_.append(portLabel_);
    portButton_.set_child(portContent_);
    AccessibleName::fromContent(portButton_);
    portButton_.add_css_class("vantry-plain");
    portButton_.add_css_class("vantry-status-action");
    portButton_.add_css_class("vantry-status-kill");
    portButton_.signal_clicked().connect(
        sigc::mem_fun(*this, &ServerStatusBar::killPortAndRestart));

    AccessibleName::hide(restartIcon_);
    restartIcon_.set_from_icon_name("view-refresh-symbolic");
    restartLabel_.set_text("Restart Server");
    restartContent_.append(restartIcon_);
    restartContent_.append(restartLabel_);
    restartButton_.set_child(restartContent_);
    AccessibleName::fromContent(restartButton_);
    restartButton_.add_css_class("vantry-plain");
    restartButton_.add_css_class("vantry-status-action");
    restartButton_.add_css_class("vantry-status-restart");
    restartButton_.signal_clicked().connect([this] {
        if (onRestart_) onRestart_();
    });

    for (Gtk::Widget* child :
         std::initializer_list<Gtk::Widget*>{&dot_, &statusLabel_, &spacer_, &errorLabel_,
                                             &backendLabel_, &portButton_, &restartButton_}) {
        child->set_valign(Gtk::Align::CENTER);
        append(*child);
    }
    // Until this first pass the dot has no colour class and the port button would stand visible
    // with an empty label.
    refresh();
}

// The lambdas connected in follow capture a plain this, which sigc does not track; a server that
// outlives the bar would otherwise call into a destroyed object.
ServerStatusBar::~ServerStatusBar() {
    serverChanged_.disconnect();
    backendChanged_.disconnect();
}

bool ServerStatusBar::backendStopped(const std::shared_ptr<DevServer>& backend) {
    // A backend that is down without a recorded error gives false, so it brings up no message.
    return backend && !backend->isStartingOrRunning() && backend->lastError().has_value();
}

void ServerStatusBar::setBackend(const std::shared_ptr<DevServer>& backend) {
    follow(backend_, backendChanged_, backend);
}

void ServerStatusBar::follow(std::weak_ptr<DevServer>& shown, sigc::connection& changed,
                             const std::shared_ptr<DevServer>& server) {
    // The same live server keeps its connection, so setting it again adds no second handler. Null
    // is tested separately because an expired shown also locks to null: the comparison alone would
    // find them equal and skip the disconnect.
    if (!server || server != shown.lock()) {
        changed.disconnect();
        shown = server;
        if (server) changed = server->signalChanged().connect([this] { refresh(); });
    }
    refresh();
}

void ServerStatusBar::setServer(const std::shared_ptr<DevServer>& server) {
    follow(server_, serverChanged_, server);
}

void ServerStatusBar::refresh() {
    const auto server = server_.lock();
    const bool isRunning = server && server->isRunning();
    const bool isReady = server && server->isReady();
    const std::optional<std::string> lastError = server ? server->lastError() : std::nullopt;

    const ServerStatusColor colour = serverStatusColor(isRunning, isReady, lastError);
    // The previous colour is not remembered, so all four classes come off first; otherwise two
    // could apply at once.
    for (auto name : {"red", "green", "orange", "gray"}) dot_.remove_css_class(name);
    dot_.add_css_class(dotClass(colour));
    statusLabel_.set_text(serverStatusText(isRunning, isReady, lastError));

    errorLabel_.set_visible(lastError.has_value());
    errorLabel_.set_text(lastError ? serverErrorExcerpt(*lastError) : std::string());

    // The page's requests to a stopped backend fail; the bar says why.
    const auto backend = backend_.lock();
    const bool backendDown = backendStopped(backend);
    backendLabel_.set_visible(backendDown);
    // backendDown is true only with a live backend and a present error, which is what allows both
    // dereferences.
    backendLabel_.set_text(backendDown ? backendStoppedText(*backend->lastError()) : std::string());

    const bool portConflict = server && server->portConflict();
    portButton_.set_visible(portConflict);
    // With no server the label keeps its last port, unseen because portConflict is then false and
    // hides the button.
    if (server) portLabel_.set_text(killPortLabel(server->port()));
}

void ServerStatusBar::killPortAndRestart() {
    if (auto server = server_.lock()) server->killPortAndRestart();
}

}  // namespace vantry
