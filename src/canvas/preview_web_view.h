#pragma once

#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantry {

// The preview of the user's running application: a WebKit web view set up once with a
// persistent website data store, the console-capture and inspector page scripts and their
// message handlers, the fixed user agent, native dialogs for the page's alert, confirm, prompt
// and file inputs, and no new windows. A load that fails before it commits because of a
// network error is retried after a short delay, so the page appears by itself once the
// development server answers.
//
// Connect the signals, then call load(). Everything runs on the main thread.
class PreviewWebView : public Gtk::Box {
  public:
    struct Options {
        // Where a load that failed on the network is tried again.
        std::chrono::milliseconds retryDelay{1000};
        // A main-frame load that has not committed by then is stopped and counts as failed
        // on the network.
        std::chrono::milliseconds loadTimeout{60000};
        // The inspector page script; by default resources/vantry-inspector.js.
        std::optional<std::string> inspectorScript{};
    };

    struct NavigationState {
        std::string url;  // empty before the first commit
        bool canGoBack = false;
        bool canGoForward = false;
        bool isLoading = false;
    };

    // The outcome of a script run in the page: the result as JSON text (absent when it
    // cannot be expressed in JSON, such as undefined), or the error's text.
    struct ScriptResult {
        std::optional<std::string> json;
        std::optional<std::string> error;
    };
    using ScriptCompletion = std::function<void(const ScriptResult&)>;

    PreviewWebView();
    explicit PreviewWebView(Options options);
    ~PreviewWebView() override;
    PreviewWebView(const PreviewWebView&) = delete;
    PreviewWebView& operator=(const PreviewWebView&) = delete;

    // Navigation. load() takes an absolute address; the others act on the current page.
    void load(const std::string& url);
    void reload();
    void goBack();
    void goForward();
    NavigationState navigationState() const;

    // While paused the preview loads nothing: the load under way and any retry stop, the
    // page gives way to an empty placeholder, and a load or reload asked for meanwhile waits
    // (the latest one; moves back and forward are dropped). resume() shows the page again
    // and runs what waited, else reloads the page it had. Both do nothing when already so.
    void pause();
    void resume();
    bool isPaused() const;
    Gtk::Widget& placeholder() { return placeholder_; }

    // Evaluates JavaScript in the main frame, in the page's own world. The result is
    // ignored by the first form. A completion is not called once this view is gone.
    void runScript(const std::string& js);
    void runScript(const std::string& js, ScriptCompletion completion);

    // Emitted when the address or the back/forward availability may have changed: when a
    // load commits, when it finishes or fails after its commit with no newer load under way,
    // and when the address changes within the page while no load is under way. Never for an
    // address that is only asked for or still loading.
    sigc::signal<void()>& signalNavigationChanged() { return navigationChanged_; }
    // Emitted when a main-frame load finished successfully, before the navigation update;
    // the inspector runs its script again here.
    sigc::signal<void()>& signalLoadFinished() { return loadFinished_; }
    // A console report of the page: type ("log", "error", "warn", "fetch-error") and text.
    // It has already been written to the debug log.
    sigc::signal<void(const std::string&, const std::string&)>& signalConsoleMessage() {
        return consoleMessage_;
    }
    // The body of a message posted to the "vantry" handler, as JSON text, unvalidated: the
    // inspector's parser decides what it means.
    sigc::signal<void(const std::string&)>& signalInspectorMessage() { return inspectorMessage_; }

    // Loads WebKitGTK and starts its JavaScript runtime when the main loop is next idle, once
    // a run, so that the first preview finds them ready: asked for while a project's server
    // boots, it takes them off the way from the server's readiness to the painted canvas. On the
    // main thread: loaded on another, its constructors wait on a lock that a toolkit thread holds
    // while it waits for the loader, and the program hangs.
    static void prepareEngine();

    // A page script built into the program; none for a name that is not built in.
    static std::optional<std::string> readPageScript(const std::string& fileName);
    // Where the website data and cache persist between launches.
    static std::filesystem::path websiteDataDirectory();
    static std::filesystem::path websiteCacheDirectory();

    static constexpr const char* userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";

  private:
    class Engine;
    friend class Engine;

    sigc::signal<void()> navigationChanged_;
    sigc::signal<void()> loadFinished_;
    sigc::signal<void(const std::string&, const std::string&)> consoleMessage_;
    sigc::signal<void(const std::string&)> inspectorMessage_;
    Gtk::Box placeholder_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace vantry
