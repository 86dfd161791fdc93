/*
 * Keeps the canvas's state and tells observers after each change. Commands go out to the page or
 * the element mapper, while navigation and hover state come back through the update and handler
 * methods.
 */
#include "preview/canvas_state.h"

#include "platform/app_notifications.h"
#include "preview/resolve_typed_address.h"

namespace vantry {

CanvasState::CanvasState() : elementMapper_(ElementMapper::create()) {}

void CanvasState::setInspectMode(bool on) {
    inspectMode_ = on;
    notifyChanged();
    // Passes the member instead of on, so if an observer changes the mode during notifyChanged,
    // the mapper gets the newer value last.
    elementMapper_->setInspectMode(inspectMode_);
}

void CanvasState::navigate(const std::string& address) {
    const auto url = resolveTypedAddress(address, currentURL_);
    if (!url) return;
    if (const auto page = webView_.lock()) page->loadURL(*url);
}

void CanvasState::updateNavigationState() {
    const auto page = webView_.lock();
    canGoBack_ = page && page->canGoBack();
    notifyChanged();
    canGoForward_ = page && page->canGoForward();
    notifyChanged();
    if (page) {
        if (auto url = page->currentURL()) currentURL_ = std::move(*url);
    }
    notifyChanged();
}

void CanvasState::handleElementHover(const ElementInfo& element) {
    hoveredElement_ = element;
    notifyChanged();
}

void CanvasState::handleElementClick(const ElementInfo& element) {
    // Inspect mode is switched off before the post, so receivers of the notification find it
    // already ended.
    setInspectMode(false);
    AppNotification::elementSelected.post(element);
}

void CanvasState::handleElementLeave() {
    hoveredElement_.reset();
    notifyChanged();
}

}  // namespace vantry
