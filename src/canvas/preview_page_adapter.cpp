/*
 * Connects the web view's three signals to the canvas state and its element mapper, and passes
 * page commands and queries straight on to the web view. The constructor makes the connections and
 * the destructor cuts them, so that the lambdas' captured this is not used after the adapter is
 * gone. attach() is a separate step because it hands out the shared_ptr that owns the adapter,
 * which does not exist yet during construction.
 */
#include "canvas/preview_page_adapter.h"

#include "canvas/preview_web_view.h"
#include "preview/canvas_state.h"

namespace vantry {

PreviewPageAdapter::PreviewPageAdapter(PreviewWebView& webView, CanvasState& canvasState)
    : webView_(webView), canvasState_(canvasState) {
    navigationChanged_ = webView_.signalNavigationChanged().connect(
        [this] { canvasState_.updateNavigationState(); });
    loadFinished_ = webView_.signalLoadFinished().connect(
        [this] { canvasState_.elementMapper()->reinjectInspector(); });
    inspectorMessage_ = webView_.signalInspectorMessage().connect([this](const std::string& body) {
        canvasState_.elementMapper()->receiveScriptMessage(body);
    });
}

PreviewPageAdapter::~PreviewPageAdapter() {
    navigationChanged_.disconnect();
    loadFinished_.disconnect();
    inspectorMessage_.disconnect();
}

void PreviewPageAdapter::attach(const std::shared_ptr<PreviewPageAdapter>& adapter) {
    adapter->canvasState_.setWebView(adapter);
    adapter->canvasState_.elementMapper()->injectInspector(adapter);
}

bool PreviewPageAdapter::canGoBack() const { return webView_.navigationState().canGoBack; }

bool PreviewPageAdapter::canGoForward() const { return webView_.navigationState().canGoForward; }

std::optional<std::string> PreviewPageAdapter::currentURL() const {
    auto url = webView_.navigationState().url;
    // An empty address, as before the first load, becomes nullopt, so callers get a non-empty
    // address or nothing.
    if (url.empty()) return std::nullopt;
    return url;
}

void PreviewPageAdapter::loadURL(const std::string& url) { webView_.load(url); }

void PreviewPageAdapter::goBack() { webView_.goBack(); }

void PreviewPageAdapter::goForward() { webView_.goForward(); }

void PreviewPageAdapter::reload() { webView_.reload(); }

void PreviewPageAdapter::runScript(const std::string& js) { webView_.runScript(js); }

void PreviewPageAdapter::runScriptReportingError(const std::string& js, ErrorHandler onError) {
    webView_.runScript(js, [onError = std::move(onError)](const PreviewWebView::ScriptResult& r) {
        // Success is silent: onError runs only for an error, and an empty handler is allowed.
        if (r.error && onError) onError(*r.error);
    });
}

}  // namespace vantry
