#pragma once

#include <optional>
#include <string>

namespace vantry {

// The preview's page as the canvas state and the toolbar drive it: its navigation state and
// the loads they start. The preview web view implements it; the canvas state holds it weakly.
// Main thread only.
class PreviewPage {
  public:
    virtual ~PreviewPage() = default;

    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The page's current address, or none while the web view has none.
    virtual std::optional<std::string> currentURL() const = 0;

    // Loads the address with the default cache policy and a 60-second time-out.
    virtual void loadURL(const std::string& url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
};

}  // namespace vantry
