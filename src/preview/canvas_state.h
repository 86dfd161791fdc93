#pragma once

#include <memory>
#include <optional>
#include <string>

#include "inspect/element_info.h"
#include "inspect/element_mapper.h"
#include "inspect/element_mapper_delegate.h"
#include "platform/observable.h"
#include "preview/preview_page.h"

namespace vantry {

// The observable model of the canvas screen: the element under the pointer, the inspect
// switch and the preview's navigation state. It owns the canvas's element mapper and is its
// delegate once the canvas view says so (elementMapper()->setDelegate(state)), so own it in a
// std::shared_ptr. Main thread only; signalChanged fires after every published assignment.
class CanvasState : public Observable, public ElementMapperDelegate {
  public:
    CanvasState();

    const std::optional<ElementInfo>& hoveredElement() const { return hoveredElement_; }

    bool inspectMode() const { return inspectMode_; }
    // Every assignment, also of the same value, is passed on to the page through the mapper
    // after observers have been told.
    void setInspectMode(bool on);
    void toggleInspectMode() { setInspectMode(!inspectMode_); }

    const std::string& currentURL() const { return currentURL_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }

    // The preview's page, held weakly; set by the preview web view when it makes its web view.
    std::shared_ptr<PreviewPage> webView() const { return webView_.lock(); }
    void setWebView(std::weak_ptr<PreviewPage> webView) { webView_ = std::move(webView); }

    const std::shared_ptr<ElementMapper>& elementMapper() const { return elementMapper_; }

    // Loads an address the user typed (see resolveTypedAddress). Nothing happens when it is
    // not a URL or there is no web view. currentURL changes only when the load commits.
    void navigate(const std::string& address);

    // Copies the web view's navigation state: back, forward, then the address (kept when the
    // web view has none); each assignment is published.
    void updateNavigationState();

    // ElementMapperDelegate: hover and leave keep the hovered element; a click ends inspect
    // mode and posts "elementSelected" with the element under the user-info key "element"
    // (a std::any holding ElementInfo).
    void handleElementHover(const ElementInfo& element) override;
    void handleElementClick(const ElementInfo& element) override;
    void handleElementLeave() override;

  private:
    std::optional<ElementInfo> hoveredElement_;
    bool inspectMode_ = false;
    std::string currentURL_;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    std::weak_ptr<PreviewPage> webView_;
    const std::shared_ptr<ElementMapper> elementMapper_;
};

}  // namespace vantry
