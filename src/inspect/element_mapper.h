#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "inspect/element_mapper_delegate.h"
#include "inspect/inspector_message.h"
#include "inspect/page_script_runner.h"

namespace vantry {

// The native half of the element inspector: it holds the inspect switch toward the page,
// reads the page script's messages to the "vantry" handler and reports them to its delegate
// on the main thread. Main thread only; create it with create() (queued reports hold it
// weakly).
//
// The preview web view does the WebKit side: before calling injectInspector it registers the
// "vantry" script-message handler, forwarding each message body to receiveScriptMessage, and
// adds inspectorScript() as a user script at document end, in the main frame only, in the
// page's own world.
class ElementMapper : public std::enable_shared_from_this<ElementMapper> {
  public:
    static std::shared_ptr<ElementMapper> create();

    ElementMapper(const ElementMapper&) = delete;
    ElementMapper& operator=(const ElementMapper&) = delete;

    std::shared_ptr<ElementMapperDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ElementMapperDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    std::shared_ptr<PageScriptRunner> webView() const { return webView_.lock(); }
    bool isInspectorInjected() const { return isInspectorInjected_; }

    // Remembers the page the inspector was installed in. Called once per web view.
    void injectInspector(std::weak_ptr<PageScriptRunner> webView);

    // Remembers the switch and asks the page to follow it. Reports of hover and click are
    // accepted only while it is on, whoever posts them.
    void setInspectMode(bool on);
    bool inspectMode() const { return inspectMode_; }

    // Runs the inspector script again in the current page (after a finished navigation); the
    // script's own marker makes this a no-op where it already ran.
    void reinjectInspector();

    // The script text: the "vantry-inspector.js" resource beside the executable when it reads
    // as UTF-8 text, else the copy built into the program.
    static std::string inspectorScript();
    static std::string inspectorScript(const std::filesystem::path& resourceFile);
    static std::string builtInInspectorScript();

    // One message the page posted to the "vantry" handler, as a JSON value or as JSON text.
    void receiveScriptMessage(const nlohmann::json& body);
    void receiveScriptMessage(const std::string& jsonBody);

  private:
    ElementMapper() = default;

    void handle(std::optional<InspectorMessage> message);
    void deliver(const InspectorMessage& message);
    bool accepts(InspectorMessage::Type type) const;

    std::weak_ptr<ElementMapperDelegate> delegate_;
    std::weak_ptr<PageScriptRunner> webView_;
    bool isInspectorInjected_ = false;
    bool inspectMode_ = false;
};

}  // namespace vantry
