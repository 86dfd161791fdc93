#pragma once

#include <functional>
#include <string>

namespace vantry {

// Runs script text in the preview's current page (main frame, the page's own world).
// The preview web view implements it; the element inspector holds it weakly.
class PageScriptRunner {
  public:
    using ErrorHandler = std::function<void(const std::string& errorDescription)>;

    virtual ~PageScriptRunner() = default;

    // Evaluates js asynchronously; its result and any error are ignored.
    virtual void runScript(const std::string& js) = 0;

    // Evaluates js asynchronously and, when the evaluation fails, calls onError on the main
    // thread with the error's description. A runner that cannot tell runs it unreported.
    virtual void runScriptReportingError(const std::string& js, ErrorHandler onError) {
        (void)onError;
        runScript(js);
    }
};

}  // namespace vantry
