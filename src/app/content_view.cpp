#include "app/content_view.h"

#include "app/api_key_setup_view.h"
#include "canvas/canvas_view.h"
#include "git/github_auth_manager.h"
#include "platform/main_queue.h"
#include "start/open_view.h"

namespace vantry {

ContentView::ContentView(AppState& appState)
    : Gtk::Box(Gtk::Orientation::VERTICAL), appState_(appState) {
    add_css_class("vantry-background");
    set_hexpand(true);
    set_vexpand(true);
    appState_.signalScreenChanged().connect([this](AppState::Screen) { showCurrentScreen(); });
    showCurrentScreen();
}

ContentView::~ContentView() = default;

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
}

}  // namespace vantry
