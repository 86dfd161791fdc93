/*
 * Relays inspector reports from the page to the delegate and sends the inspect switch and the
 * script the other way. Both receiveScriptMessage overloads parse their input and meet in handle,
 * which filters by type and queues deliver on the main loop. The inspect switch is shared by both
 * halves: setInspectMode changes it, and accepts reads it once on arrival and again on delivery.
 * The page, the delegate and queued reports are held weakly, so each step checks that its target
 * still exists.
 */
#include "inspect/element_mapper.h"

#include <glib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "platform/embedded_resources.h"
#include "platform/main_queue.h"

namespace vantry {

namespace {

constexpr const char* kResourceName = "vantry-inspector.js";

// These two lines go to standard output only, as the inspector's own diagnostics.
void printLine(const std::string& line) { std::cout << line << std::endl; }

std::filesystem::path defaultResourceFile() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The empty path makes inspectorScript skip the file and use the built-in copy.
    if (error) return {};
    return executable.parent_path() / "resources" / kResourceName;
}

}  // namespace

std::shared_ptr<ElementMapper> ElementMapper::create() {
    return std::shared_ptr<ElementMapper>(new ElementMapper());
}

void ElementMapper::injectInspector(std::weak_ptr<PageScriptRunner> webView) {
    webView_ = std::move(webView);
    isInspectorInjected_ = true;
}

void ElementMapper::setInspectMode(bool on) {
    // Stored before the page is looked up, so the filter in accepts follows the switch even when
    // no page is left to tell.
    inspectMode_ = on;
    const auto page = webView_.lock();
    if (!page) return;
    // The && guard makes the call do nothing in a page where the inspector script has not defined
    // the function.
    page->runScript(std::string("window.__vantrySetInspectMode && window.__vantrySetInspectMode(") +
                    (on ? "true" : "false") + ")");
}

void ElementMapper::reinjectInspector() {
    const auto page = webView_.lock();
    if (!page || !isInspectorInjected_) return;
    page->runScriptReportingError(inspectorScript(), [](const std::string& error) {
        printLine("[ElementMapper] Failed to reinject inspector: " + error);
    });
}

std::string ElementMapper::inspectorScript() { return inspectorScript(defaultResourceFile()); }

std::string ElementMapper::inspectorScript(const std::filesystem::path& resourceFile) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path also falls through to the built-in copy.
    if (!resourceFile.empty() && std::filesystem::is_regular_file(resourceFile, error)) {
        std::ifstream in(resourceFile, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (!in.bad() && g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
                return text;
            }
        }
    }
    return builtInInspectorScript();
}

std::string ElementMapper::builtInInspectorScript() {
    return embeddedResource("vantry-inspector.js").value_or("");
}

void ElementMapper::receiveScriptMessage(const nlohmann::json& body) {
    handle(InspectorMessage::parse(body));
}

void ElementMapper::receiveScriptMessage(const std::string& jsonBody) {
    handle(InspectorMessage::parseJsonText(jsonBody));
}

bool ElementMapper::accepts(InspectorMessage::Type type) const {
    switch (type) {
        case InspectorMessage::Type::hover:
        case InspectorMessage::Type::click:
            // Any script on the page can post to the handler; only while the user is
            // inspecting does a report stand for the user's pointer.
            return inspectMode_;
        case InspectorMessage::Type::leave:
            // Passed on even with inspect mode off, so a leave that arrives after the switch was
            // turned off still reaches the delegate.
            return true;
        case InspectorMessage::Type::other:
            return false;
    }
    return false;
}

void ElementMapper::handle(std::optional<InspectorMessage> message) {
    if (!message) {
        printLine("[ElementMapper] Failed to parse message body or type");
        return;
    }
    if (!accepts(message->type)) return;
    // The delegate is called in a later turn of the main loop, never inside WebKit's callback.
    MainQueue::post([weak = weak_from_this(), message = std::move(*message)] {
        // A mapper destroyed before this turn simply drops the report; the lock also keeps it
        // alive while the delegate runs.
        if (const auto self = weak.lock()) self->deliver(message);
    });
}

void ElementMapper::deliver(const InspectorMessage& message) {
    // Inspect mode may have ended while the report waited in the queue.
    if (!accepts(message.type)) return;
    const auto target = delegate_.lock();
    if (!target) return;
    switch (message.type) {
        case InspectorMessage::Type::hover:
            // The element is empty when the page sent a hover without a usable tag name or rect;
            // such a report is dropped here.
            if (message.element) target->handleElementHover(*message.element);
            break;
        case InspectorMessage::Type::click:
            if (message.element) target->handleElementClick(*message.element);
            break;
        case InspectorMessage::Type::leave:
            target->handleElementLeave();
            break;
        case InspectorMessage::Type::other:
            break;
    }
}

}  // namespace vantry
