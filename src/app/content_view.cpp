#include "app/content_view.h"

#include "app/api_key_setup_view.h"
#include "canvas/canvas_view.h"
#include "canvas/preview_web_view.h"
#include "git/github_auth_manager.h"
#include "platform/main_queue.h"
#include "project/dev_server.h"
#include "start/open_view.h"
#include "start/start_background.h"

namespace vantry {

ContentView::ContentView(AppState& appState)
    : Gtk::Box(Gtk::Orientation::VERTICAL), appState_(appState) {
    add_css_class("vantry-background");
    set_hexpand(true);
    set_vexpand(true);
    appState_.signalScreenChanged().connect([this](AppState::Screen) { showCurrentScreen(); });
    projectChanged_ =
        appState_.signalProjectChanged().connect([this] { prepareEngineWhileServerBoots(); });
    showCurrentScreen();
}

ContentView::~ContentView() {
    focusAfterPaint_.disconnect();
    projectChanged_.disconnect();
    serverChanged_.disconnect();
}

// While a project's server boots the window mostly waits: the preview's engine loads then,
// not once the server is ready. It loads on the main thread, so only once the server's
// process has been started: the start itself waits for the main thread.
void ContentView::prepareEngineWhileServerBoots() {
    serverChanged_.disconnect();
    const auto server = appState_.devServer();
    if (!server) return;
    auto prepareOnceRunning = [this, weak = std::weak_ptr(server)] {
        const auto server = weak.lock();
        if (!server || !server->isRunning()) return;
        serverChanged_.disconnect();
        PreviewWebView::prepareEngine();
    };
    serverChanged_ = server->signalChanged().connect(prepareOnceRunning);
    prepareOnceRunning();
}

ContentView::Page ContentView::pageFor(AppState::Screen screen) {
    switch (screen) {
        case AppState::Screen::apiKeySetup:
            return Page::apiKeySetup;
        case AppState::Screen::canvas:
            return Page::canvas;
        case AppState::Screen::open:
        case AppState::Screen::loading:
        case AppState::Screen::installing:
        case AppState::Screen::appPicker:
            return Page::start;
    }
    return Page::start;
}

void ContentView::showCurrentScreen() {
    const Page wanted = pageFor(appState_.currentScreen());
    if (shown_ == wanted) return;

    const bool hadKeyboard = releaseKeyboard();
    if (page_) {
        remove(*page_);
        retired_.push_back(std::move(page_));
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) retired_.clear();
        });
    }

    switch (wanted) {
        case Page::apiKeySetup:
            page_ = std::make_unique<APIKeySetupView>(appState_);
            // The start screen comes next; its picture is decoded meanwhile.
            StartBackground::prepare();
            break;
        case Page::start:
            page_ = std::make_unique<OpenView>(appState_, GitHubAuthManager::shared());
            break;
        case Page::canvas:
            page_ = std::make_unique<CanvasView>(appState_);
            break;
    }
    page_->set_hexpand(true);
    page_->set_vexpand(true);
    append(*page_);
    shown_ = wanted;
    if (hadKeyboard) giveKeyboardAfterNextFrame();
}

bool ContentView::releaseKeyboard() {
    // This GTK moves the keyboard off a removed widget only after the next frame has been
    // painted; until then every key goes to the page that is gone, past the window and its
    // shortcuts, and is lost. So the window lets go of the old page before it leaves.
    auto* root = get_root();
    if (!root || !page_) return false;
    auto* focus = root->get_focus();
    if (!focus || (focus != page_.get() && !focus->is_ancestor(*page_))) return false;
    root->unset_focus();
    return true;
}

void ContentView::giveKeyboardAfterNextFrame() {
    // As GTK would have done: once the new page is laid out and painted (this runs after the
    // window's own paint handler), its first control takes the keyboard, unless the page or
    // the user has given it to something already. Until then keys go to the window itself,
    // so its shortcuts work.
    focusAfterPaint_.disconnect();
    auto clock = get_frame_clock();
    if (!clock) return;
    focusAfterPaint_ = clock->signal_paint().connect([this] {
        focusAfterPaint_.disconnect();
        auto* window = dynamic_cast<Gtk::Widget*>(get_root());
        if (window && !get_root()->get_focus())
            window->child_focus(Gtk::DirectionType::TAB_FORWARD);
    });
    clock->request_phase(Gdk::FrameClock::Phase::PAINT);
}

}  // namespace vantry
