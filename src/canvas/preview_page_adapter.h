#pragma once

#include <sigc++/sigc++.h>

#include <memory>
#include <optional>
#include <string>

#include "inspect/page_script_runner.h"
#include "preview/preview_page.h"

namespace vantry {

class CanvasState;
class PreviewWebView;

// Joins the canvas's preview web view to its state and its element inspector: the state
// and the toolbar drive the page through it (PreviewPage), the inspector runs its script
// through it (PageScriptRunner), and the page's navigation changes, finished loads and
// inspector messages reach the state and the inspector through it. Both hold it weakly;
// the canvas view owns it and the web view, and it lives no longer than either.
class PreviewPageAdapter : public PreviewPage, public PageScriptRunner {
  public:
    PreviewPageAdapter(PreviewWebView& webView, CanvasState& canvasState);
    ~PreviewPageAdapter() override;
    PreviewPageAdapter(const PreviewPageAdapter&) = delete;
    PreviewPageAdapter& operator=(const PreviewPageAdapter&) = delete;

    // Hands itself to the state and the inspector; call once, right after making it.
    static void attach(const std::shared_ptr<PreviewPageAdapter>& adapter);

    // PreviewPage.
    bool canGoBack() const override;
    bool canGoForward() const override;
    std::optional<std::string> currentURL() const override;
    void loadURL(const std::string& url) override;
    void goBack() override;
    void goForward() override;
    void reload() override;

    // PageScriptRunner.
    void runScript(const std::string& js) override;
    void runScriptReportingError(const std::string& js, ErrorHandler onError) override;

  private:
    PreviewWebView& webView_;
    CanvasState& canvasState_;
    sigc::connection navigationChanged_;
    sigc::connection loadFinished_;
    sigc::connection inspectorMessage_;
};

}  // namespace vantry
