/*
 * Embeds a WebKit view in a GTK box and turns its callbacks into the widget's signals, log lines
 * and native dialogs. PreviewWebView forwards its calls to Engine, which owns the WebKit objects.
 * A load is timed by a watchdog until it commits; a failure before that may arm a retry, which a
 * navigation counter makes void as soon as a newer navigation begins. Pausing stops and hides the
 * view and records what resume() has to load. Scripts, cookies, dialogs and file choosers are
 * answered asynchronously on the main loop, so what they need is referenced until the answer
 * comes.
 */
#include "canvas/preview_web_view.h"

#include <webkit/webkit.h>

#include <fstream>
#include <list>
#include <sstream>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "canvas/webkit_library.h"
#include "platform/debug_log.h"
#include "platform/embedded_resources.h"
#include "platform/glib_owners.h"
#include "platform/soup_library.h"
#include "platform/xdg_paths.h"
#include "widgets/alert.h"

namespace vantry {

namespace fs = std::filesystem;

namespace {

const WebKitLibrary& webKit() { return WebKitLibrary::get(); }
// WebKitGTK has loaded libsoup by the time the preview reads a response or a cookie.
const SoupLibrary& soup() { return SoupLibrary::get(); }

// Lets unique_ptr release text that came from GLib's allocator, for which delete would be the
// wrong call.
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// Both handler names appear again as literals in the script-message-received signal details in the
// Engine constructor. Change them together, or the messages are registered under one name and
// listened for under another.
constexpr const char* kConsoleHandler = "consoleLog";
constexpr const char* kInspectorHandler = "vantry";
// Counted in code points, not bytes, because leadingCharacters() does the cutting.
constexpr size_t kLoggedAddressLength = 80;

// The one website data store of the process: cookies, local storage and caches persist
// between launches and between projects, and two previews never open the same store twice.
WebKitNetworkSession* sharedNetworkSession() {
    // The initialiser runs on the first call only, so both directories are settled then, and the
    // session is kept for the rest of the process.
    static WebKitNetworkSession* session = [] {
        const std::string data = PreviewWebView::websiteDataDirectory().string();
        const std::string cache = PreviewWebView::websiteCacheDirectory().string();
        return webKit().webkit_network_session_new(data.c_str(), cache.c_str());
    }();
    return session;
}

}  // namespace

// Splits the warm-up into two low-priority idle steps, so the main loop can serve other events
// before and between them. It returns at once.
void PreviewWebView::prepareEngine() {
    static bool asked = false;
    // exchange() gives back the former value: false on the first call, which goes on, and true on
    // later calls, which return here.
    if (std::exchange(asked, true)) return;
    Glib::signal_idle().connect_once(
        [] {
            webKit();
            // The view's class brings up the engine's JavaScript runtime, once a run: in an
            // idle of its own, so that a server found ready meanwhile is not kept waiting.
            // It starts none of the engine's processes; they start with the first preview.
            Glib::signal_idle().connect_once(
                [] { g_type_class_unref(g_type_class_ref(webKit().webkit_web_view_get_type())); },
                Glib::PRIORITY_LOW);
        },
        Glib::PRIORITY_LOW);
}

namespace {

// The platform's complete description of a load error: domain, code, message and the
// address it concerns.
std::string describeError(GQuark domain, int code, const std::string& message,
                          const std::string& uri) {
    // A time-out, for example, reads "g-io-error-quark 24: The request timed out", followed by the
    // address in brackets if there is one.
    std::string text =
        std::string(g_quark_to_string(domain)) + " " + std::to_string(code) + ": " + message;
    if (!uri.empty()) text += " (" + uri + ")";
    return text;
}

// Only a failure to reach the server is worth another try: a cancelled load was replaced by a
// newer one, and a policy decision or a download would fail the same way again.
bool isNetworkFailure(const GError* error) {
    // In GIO's domain everything but a cancellation counts, so a refused connection, usual while a
    // server is still starting, is tried again.
    if (error->domain == G_IO_ERROR) return error->code != G_IO_ERROR_CANCELLED;
    if (error->domain == G_RESOLVER_ERROR) return true;
    if (error->domain == soup().soup_session_error_quark()) return true;
    // Of WebKit's own network errors only the general and the transport failure qualify. An
    // unknown protocol or a missing file gives false.
    if (error->domain == webKit().webkit_network_error_quark()) {
        return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
               error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
    }
    return false;
}

// The first `count` characters of UTF-8 text (whole code points).
std::string leadingCharacters(const std::string& text, size_t count) {
    const char* start = text.c_str();
    const char* end = start;
    // Stops after count code points or at the terminator, whichever comes first. With a count of
    // 2, text starting with two three-byte characters is cut after six bytes, not in the middle of
    // the first one.
    for (size_t i = 0; i < count && *end; ++i) end = g_utf8_next_char(end);
    return std::string(start, end);
}

// Header names are case-insensitive, and HTTP/2 sends them in lower case, so set-cookie has to
// match as well.
bool isSetCookieField(const char* name) {
    return g_ascii_strcasecmp(name, "Set-Cookie") == 0 ||
           g_ascii_strcasecmp(name, "Set-Cookie2") == 0;
}

// Each header field as [name: value]; cookie-setting fields by name only.
std::string headerFieldsText(SoupMessageHeaders* headers) {
    if (!headers) return "";
    std::string text;
    SoupMessageHeadersIter iter;
    soup().soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    // The iterator lends its name and value pointers; they belong to the headers, so the text is
    // copied into the result in each round.
    while (soup().soup_message_headers_iter_next(&iter, &name, &value)) {
        if (!text.empty()) text += " ";
        text += "[" + std::string(name);
        // A cookie field comes out as [Set-Cookie] alone, which keeps session values out of the
        // log. Another field comes out as [Server: x], and one with a null value keeps the colon
        // with nothing behind it.
        if (!isSetCookieField(name)) text += ": " + std::string(value ? value : "");
        text += "]";
    }
    return text;
}

// Writes the names of all stored cookies, never their values.
void logCookiesAfterLoad() {
    WebKitCookieManager* manager =
        webKit().webkit_network_session_get_cookie_manager(sharedNetworkSession());
    // The answer arrives later on the main loop. The callback captures nothing, so it converts to
    // a plain C function pointer and does not depend on the view whose load started it.
    webKit().webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* rawError = nullptr;
            GList* cookies = webKit().webkit_cookie_manager_get_all_cookies_finish(
                reinterpret_cast<WebKitCookieManager*>(source), result, &rawError);
            // Takes over the error, so it is freed on the early return too.
            GErrorPtr error(rawError);
            if (error) return;
            std::string names;
            for (GList* item = cookies; item; item = item->next) {
                if (!names.empty()) names += ", ";
                names +=
                    "\"" +
                    std::string(soup().soup_cookie_get_name(static_cast<SoupCookie*>(item->data))) +
                    "\"";
            }
            // The finish call hands over both the list and its cookies. The names have been copied
            // by now, so both can be freed.
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup().soup_cookie_free));
            debugLog("[WebView] Cookies after load: [" + names + "]");
        },
        nullptr);
}

bool isKnownConsoleType(const std::string& type) {
    return type == "log" || type == "error" || type == "warn" || type == "fetch-error";
}

// Reads a property only if it is a real JavaScript string. A missing one reads as undefined and
// gives nullopt, as do numbers and objects; nothing is converted to text.
std::optional<std::string> stringProperty(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(webKit().jsc_value_object_get_property(object, name));
    if (!value || !webKit().jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(webKit().jsc_value_to_string(value.get()));
    return std::string(text ? text.get() : "");
}

// One native panel answering the page's alert, confirm or prompt. The page waits until it
// is answered; a panel dropped unanswered closes the page's dialog with its default answer
// (false for confirm, null for prompt).
class ScriptPanel {
  public:
    // Takes its own reference on the dialog, because the answer comes long after WebKit's signal
    // handler has returned. The constructor also shows the panel, so making one is enough to ask
    // the question.
    ScriptPanel(Gtk::Window* parent, WebKitScriptDialog* dialog, std::function<void()> onAnswered)
        : dialog_(webKit().webkit_script_dialog_ref(dialog)), onAnswered_(std::move(onAnswered)) {
        const auto type = webKit().webkit_script_dialog_get_dialog_type(dialog);
        const Glib::ustring message = webKit().webkit_script_dialog_get_message(dialog);
        window_ = parent
                      ? std::make_unique<Gtk::MessageDialog>(*parent, message, false,
                                                             Gtk::MessageType::OTHER,
                                                             Gtk::ButtonsType::NONE, true)
                      : std::make_unique<Gtk::MessageDialog>(
                            message, false, Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true);
        window_->add_button("OK", Gtk::ResponseType::OK);
        // An alert can only be acknowledged, so Cancel is offered for the other types alone.
        if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
            window_->add_button("Cancel", Gtk::ResponseType::CANCEL);
        window_->set_default_response(Gtk::ResponseType::OK);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            const char* defaultText = webKit().webkit_script_dialog_prompt_get_default_text(dialog);
            entry_.set_text(defaultText ? defaultText : "");
            entry_.set_size_request(200, 24);
            // Enter in the entry triggers the window's default response, which was set to OK
            // above.
            entry_.set_activates_default(true);
            // Only a prompt puts the entry into the window; for an alert or a confirm it stays
            // without a parent.
            window_->get_message_area()->append(entry_);
        }
        fitAlert(*window_, parent);
        window_->signal_response().connect([this](int response) { answer(response); });
        window_->present();
    }

    ~ScriptPanel() {
        // Closing lets the page's script go on. After answer() that has already happened, so it is
        // not done twice, while the unref pairs with the constructor's reference in both cases.
        if (!answered_) webKit().webkit_script_dialog_close(dialog_);
        webKit().webkit_script_dialog_unref(dialog_);
    }

    ScriptPanel(const ScriptPanel&) = delete;
    ScriptPanel& operator=(const ScriptPanel&) = delete;

    bool answered() const { return answered_; }

  private:
    void answer(int response) {
        if (answered_) return;
        // Set before anything else, so that a further response is ignored and the destructor does
        // not close the dialog again.
        answered_ = true;
        // Any response but OK counts as a refusal, including closing the window without pressing a
        // button.
        const bool ok = response == Gtk::ResponseType::OK;
        switch (webKit().webkit_script_dialog_get_dialog_type(dialog_)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webKit().webkit_script_dialog_confirm_set_confirmed(dialog_, ok);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // Without a text the page's prompt yields null.
                if (ok)
                    webKit().webkit_script_dialog_prompt_set_text(dialog_,
                                                                  entry_.get_text().c_str());
                break;
            default:
                break;
        }
        window_->hide();
        // The result has to be stored before this call, since closing is what hands it to the
        // waiting script.
        webKit().webkit_script_dialog_close(dialog_);
        // Runs inside the window's own response signal, so the callback must not destroy this
        // panel directly.
        onAnswered_();
    }

    WebKitScriptDialog* dialog_;
    std::function<void()> onAnswered_;
    std::unique_ptr<Gtk::MessageDialog> window_;
    Gtk::Entry entry_;
    bool answered_ = false;
};

}  // namespace

// Owns the WebKit objects and is the one place that speaks WebKit's C API: every signal of
// the web view and its content manager lands here and is turned into the widget's signals
// and log lines.
class PreviewWebView::Engine : public sigc::trackable {
  public:
    Engine(PreviewWebView& owner, Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void load(const std::string& url);
    void reload();
    void goBack();
    void goForward();
    NavigationState navigationState() const;
    void runScript(const std::string& js, ScriptCompletion completion);
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

  private:
    // Carries the completion through the C callback's data pointer. runScript() allocates it, and
    // onScriptDone() takes it back and frees it on every path.
    struct ScriptCall {
        ScriptCompletion completion;
    };

    // A navigation asked for here replaces whatever retry was waiting.
    void beginNavigation();
    void scheduleRetry(const std::string& uri);
    void retry(const std::string& uri, uint64_t generation);
    void startWatchdog();
    void stopWatchdog();
    void loadTimedOut();
    void dropAnsweredPanels();
    Gtk::Window* parentWindow() const;

    void handleLoadChanged(WebKitLoadEvent event);
    void reportIfSettled();
    void handleLoadFailed(WebKitLoadEvent event, const std::string& uri, const GError* error);
    bool handleDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void handleScriptDialog(WebKitScriptDialog* dialog);
    void handleFileChooser(WebKitFileChooserRequest* request);
    void finishFileChooser(int response);
    void handleConsoleMessage(JSCValue* body);
    void handleInspectorMessage(JSCValue* body);

    // The static functions from here on have the C signatures that the signals expect; the engine
    // arrives as the last argument, the user data given to g_signal_connect.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        static_cast<Engine*>(self)->handleLoadChanged(event);
    }
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self) {
        static_cast<Engine*>(self)->handleLoadFailed(event, uri ? uri : "", error);
        return TRUE;  // no error page: the preview keeps what it shows and retries
    }
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
        return static_cast<Engine*>(self)->handleDecidePolicy(decision, type);
    }
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;  // the preview opens no other windows
    }
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
        static_cast<Engine*>(self)->handleScriptDialog(dialog);
        // TRUE tells WebKit that the dialog is taken care of, so its built-in one does not appear.
        // The page keeps waiting because the panel holds a reference on the dialog.
        return TRUE;
    }
    static gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                     gpointer self) {
        static_cast<Engine*>(self)->handleFileChooser(request);
        return TRUE;
    }
    static void onAddressChanged(GObject*, GParamSpec*, gpointer self) {
        static_cast<Engine*>(self)->reportIfSettled();
    }
    static void onBackForwardListChanged(WebKitBackForwardList*, WebKitBackForwardListItem*,
                                         gpointer, gpointer self) {
        static_cast<Engine*>(self)->reportIfSettled();
    }
    static void onConsoleMessage(WebKitUserContentManager*, JSCValue* body, gpointer self) {
        static_cast<Engine*>(self)->handleConsoleMessage(body);
    }
    static void onInspectorMessage(WebKitUserContentManager*, JSCValue* body, gpointer self) {
        static_cast<Engine*>(self)->handleInspectorMessage(body);
    }
    static void onScriptDone(GObject* source, GAsyncResult* result, gpointer data);

    PreviewWebView& owner_;
    Options options_;
    // Shared by all script evaluations, so that one cancel in the destructor ends those still
    // running.
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;

    // Counts navigations; a retry only runs when no navigation began after its failure.
    uint64_t generation_ = 0;
    // Set on failure and cleared at the next start, so that the finish WebKit reports after a
    // failed load is not taken for a success.
    bool currentLoadFailed_ = false;
    // Tells a load stopped by the watchdog from one cancelled for another reason; WebKit reports
    // both as failures.
    bool currentLoadTimedOut_ = false;
    sigc::connection retryTimer_;
    sigc::connection watchdog_;

    // Paused: nothing loads; what was asked for meanwhile waits for resume().
    bool paused_ = false;
    std::string retryAddress_;  // of the retry waiting, if one is
    // At most one of the two waiting requests is set: a load clears the waiting reload, and a
    // reload is not recorded while an address waits.
    std::optional<std::string> waitingLoad_;
    bool waitingReload_ = false;
    bool hasPage_ = false;  // a load has committed

    std::list<std::unique_ptr<ScriptPanel>> panels_;
    // Empty when no file request is open. The chooser's response handler uses this to tell whether
    // there is still something to answer.
    GObjectPtr<WebKitFileChooserRequest> fileRequest_;
    Glib::RefPtr<Gtk::FileChooserNative> fileChooser_;
};

PreviewWebView::Engine::Engine(PreviewWebView& owner, Options options)
    : owner_(owner), options_(std::move(options)), cancellable_(g_cancellable_new()) {
    GObjectPtr<WebKitSettings> settings(webKit().webkit_settings_new());
    webKit().webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    // A file page (say, from a cloned repository) must not read other local files.
    webKit().webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webKit().webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
    webKit().webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webKit().webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webKit().webkit_settings_set_user_agent(settings.get(), userAgent);

    // Both scripts and both handlers are in place before the first load, in the page's own
    // world: the inspector reads React's properties on the page's elements.
    content_.reset(webKit().webkit_user_content_manager_new());
    // Connected before the handler is registered, so that no message can come in between and go
    // unheard.
    g_signal_connect(content_.get(), "script-message-received::consoleLog",
                     G_CALLBACK(&Engine::onConsoleMessage), this);
    webKit().webkit_user_content_manager_register_script_message_handler(content_.get(),
                                                                         kConsoleHandler, nullptr);
    // Injected at document start and in all frames, so that it is in place before the page's own
    // scripts begin to log, embedded frames included.
    if (auto capture = readPageScript("vantry-console-capture.js")) {
        WebKitUserScript* script = webKit().webkit_user_script_new(
            capture->c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webKit().webkit_user_content_manager_add_script(content_.get(), script);
        // The content manager keeps its own reference, so the local one is given up.
        webKit().webkit_user_script_unref(script);
    } else {
        debugLog("[WebView] Console capture script missing; page console output is not logged");
    }

    g_signal_connect(content_.get(), "script-message-received::vantry",
                     G_CALLBACK(&Engine::onInspectorMessage), this);
    webKit().webkit_user_content_manager_register_script_message_handler(
        content_.get(), kInspectorHandler, nullptr);
    // A script given in the options replaces the embedded one. It goes into the top frame only and
    // at document end, when the page's elements have been parsed. With neither script the handler
    // stays registered but nothing is injected.
    auto inspector =
        options_.inspectorScript ? options_.inspectorScript : readPageScript("vantry-inspector.js");
    if (inspector) {
        WebKitUserScript* script = webKit().webkit_user_script_new(
            inspector->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webKit().webkit_user_content_manager_add_script(content_.get(), script);
        webKit().webkit_user_script_unref(script);
    }

    // The network session and the content manager can only be set while the view is being
    // constructed, hence g_object_new with properties instead of setters afterwards.
    GObject* created = G_OBJECT(g_object_new(webKit().webkit_web_view_get_type(),        //
                                             "network-session", sharedNetworkSession(),  //
                                             "settings", settings.get(),                 //
                                             "user-content-manager", content_.get(),     //
                                             nullptr));
    // A new widget carries a floating reference. Sinking it gives view_ a reference of its own,
    // apart from the one the box takes when the view is appended.
    view_.reset(reinterpret_cast<WebKitWebView*>(g_object_ref_sink(created)));

    WebKitWebView* view = view_.get();
    // Names the view for screen readers; the -1 ends the variadic property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Preview",
                                   -1);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Engine::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&Engine::onLoadFailed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Engine::onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(&Engine::onCreate), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&Engine::onScriptDialog), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(&Engine::onRunFileChooser), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&Engine::onAddressChanged), this);
    // The list is an object of its own, so disconnecting the view's handlers does not cover this
    // one; the destructor treats it separately.
    g_signal_connect(webKit().webkit_web_view_get_back_forward_list(view), "changed",
                     G_CALLBACK(&Engine::onBackForwardListChanged), this);

    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    // The engine is made in the owner's member initialisers. The owner's Gtk::Box base is complete
    // by then, and this constructor uses nothing else of the owner.
    gtk_box_append(owner_.gobj(), GTK_WIDGET(view));
}

PreviewWebView::Engine::~Engine() {
    // Both timers hold this in their lambdas, so they must not fire once destruction has begun.
    retryTimer_.disconnect();
    watchdog_.disconnect();
    g_cancellable_cancel(cancellable_.get());
    WebKitWebView* view = view_.get();
    // The handlers were all connected with this as their data, so one call per object removes
    // them. It comes before the dialogs, the file request and the view are taken down, because
    // those steps may make WebKit emit signals that must no longer reach the engine.
    g_signal_handlers_disconnect_by_data(webKit().webkit_web_view_get_back_forward_list(view),
                                         this);
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    panels_.clear();
    if (fileChooser_) fileChooser_->hide();
    // A request left open is refused, so the page does not wait for an answer that cannot come.
    if (fileRequest_) webKit().webkit_file_chooser_request_cancel(fileRequest_.get());
    gtk_box_remove(owner_.gobj(), GTK_WIDGET(view));
}

void PreviewWebView::Engine::beginNavigation() {
    // One load can raise the counter twice, once when it is asked for and once when WebKit reports
    // its start. That does no harm, as the value is only compared for equality: a retry armed at 4
    // is void whether the counter now reads 5 or 6.
    ++generation_;
    retryTimer_.disconnect();
}

void PreviewWebView::Engine::load(const std::string& url) {
    if (paused_) {
        // The latest address wins. It also makes a waiting reload pointless, as the page will be
        // fetched anyway.
        waitingLoad_ = url;
        waitingReload_ = false;
        return;
    }
    beginNavigation();
    webKit().webkit_web_view_load_uri(view_.get(), url.c_str());
}

void PreviewWebView::Engine::reload() {
    if (paused_) {
        // A waiting address already brings a fresh page, so the reload would add nothing.
        if (!waitingLoad_) waitingReload_ = true;
        return;
    }
    beginNavigation();
    // A plain reload runs the modules a page names in <link rel="modulepreload"> (React
    // Router's route modules) from WebKit's memory cache without asking the server, so
    // the page would run the code from before the edit. Fetching everything anew runs the
    // files as they are on disk.
    webKit().webkit_web_view_reload_bypass_cache(view_.get());
}

void PreviewWebView::Engine::goBack() {
    // Unlike load() and reload(), moves through the history are dropped while paused, not kept for
    // resume().
    if (paused_) return;
    beginNavigation();
    webKit().webkit_web_view_go_back(view_.get());
}

void PreviewWebView::Engine::goForward() {
    if (paused_) return;
    beginNavigation();
    webKit().webkit_web_view_go_forward(view_.get());
}

void PreviewWebView::Engine::pause() {
    if (paused_) return;
    WebKitWebView* view = view_.get();
    // A load still on its way, or one waiting to be tried again, is asked for again at
    // resume().
    if (webKit().webkit_web_view_is_loading(view)) {
        // During a load this is the address being asked for, so the destination is kept and not
        // the page still on show. A null address leaves an earlier request in place.
        if (const char* uri = webKit().webkit_web_view_get_uri(view)) waitingLoad_ = uri;
    } else if (retryTimer_.connected()) {
        waitingLoad_ = retryAddress_;
    }
    // Set before the load is stopped: stopping is reported as a failure, and scheduleRetry() arms
    // no timer while this is true.
    paused_ = true;
    beginNavigation();  // drops the retry waiting
    stopWatchdog();
    webKit().webkit_web_view_stop_loading(view);
    gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
    // Takes the space of the hidden view, so the layout around the widget stays as it is.
    owner_.placeholder_.set_visible(true);
}

void PreviewWebView::Engine::resume() {
    if (!paused_) return;
    // Cleared first, because load() and reload() below would otherwise only record the request
    // again.
    paused_ = false;
    owner_.placeholder_.set_visible(false);
    gtk_widget_set_visible(GTK_WIDGET(view_.get()), TRUE);
    // Both requests are emptied as they are read, so a later pause starts with nothing waiting.
    const auto waitingLoad = std::exchange(waitingLoad_, std::nullopt);
    const bool waitingReload = std::exchange(waitingReload_, false);
    // A waiting address goes first. Otherwise a page that has committed before is reloaded even if
    // nobody asked, which picks up changes made during the pause. If neither holds, nothing is
    // loaded.
    if (waitingLoad)
        load(*waitingLoad);
    else if (waitingReload || hasPage_)
        reload();
}

PreviewWebView::NavigationState PreviewWebView::Engine::navigationState() const {
    WebKitWebView* view = view_.get();
    const char* uri = webKit().webkit_web_view_get_uri(view);
    // Read from WebKit on each call and not cached. A null address becomes empty text, and the
    // comparisons turn gboolean into bool.
    return {.url = uri ? uri : "",
            .canGoBack = webKit().webkit_web_view_can_go_back(view) != FALSE,
            .canGoForward = webKit().webkit_web_view_can_go_forward(view) != FALSE,
            .isLoading = webKit().webkit_web_view_is_loading(view) != FALSE};
}

void PreviewWebView::Engine::runScript(const std::string& js, ScriptCompletion completion) {
    // The first nullptr is the script world: none given means the page's own, so the script sees
    // the page's globals. The length is passed along, so the text is not measured by its
    // terminator.
    webKit().webkit_web_view_evaluate_javascript(
        view_.get(), js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
        cancellable_.get(), &Engine::onScriptDone, new ScriptCall{std::move(completion)});
}

void PreviewWebView::Engine::onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership at once, so each return below frees the call.
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* rawError = nullptr;
    GObjectPtr<JSCValue> value(webKit().webkit_web_view_evaluate_javascript_finish(
        reinterpret_cast<WebKitWebView*>(source), result, &rawError));
    GErrorPtr error(rawError);
    // Cancellation comes from the engine's destructor. The completion is not run then, as whatever
    // it captured may be going away too.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    if (!call->completion) return;
    // An exception sets error, a value sets json, and undefined leaves both unset. The script "1 +
    // 1" gives the json text 2, and one yielding null gives the text null, which is how null and
    // undefined are told apart.
    ScriptResult outcome;
    if (error) {
        outcome.error = error->message;
    } else if (value && !webKit().jsc_value_is_undefined(value.get())) {
        GCharPtr json(webKit().jsc_value_to_json(value.get(), 0));
        if (json) outcome.json = json.get();
    }
    call->completion(outcome);
}

void PreviewWebView::Engine::handleLoadChanged(WebKitLoadEvent event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Counted here too, because the page starts navigations of its own, such as a clicked
            // link, and these must also override a waiting retry.
            beginNavigation();
            currentLoadFailed_ = false;
            currentLoadTimedOut_ = false;
            startWatchdog();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            // The watchdog keeps running, so its limit covers the whole chain of redirects and not
            // each hop.
            break;
        case WEBKIT_LOAD_COMMITTED:
            // The time limit ends at the commit: a page that has begun to arrive may take as long
            // as it needs for the rest.
            stopWatchdog();
            hasPage_ = true;
            // Emitted directly, because the view still counts as loading at this point and
            // reportIfSettled() would stay silent.
            owner_.navigationChanged_.emit();
            break;
        case WEBKIT_LOAD_FINISHED:
            stopWatchdog();
            // WebKit also reports a failed load as finished; only a real finish counts.
            if (currentLoadFailed_) break;
            owner_.loadFinished_.emit();
            reportIfSettled();
            logCookiesAfterLoad();
            break;
    }
}

void PreviewWebView::Engine::reportIfSettled() {
    // While a load is under way the web view's address is the one being asked for, which
    // may never arrive: a load that finishes or fails as a newer one begins, and an address
    // change while loading, report nothing (the newer load's own commit, finish or failure
    // will). Outside a load the address changes only within the page (a client-side router).
    if (!webKit().webkit_web_view_is_loading(view_.get())) owner_.navigationChanged_.emit();
}

void PreviewWebView::Engine::handleLoadFailed(WebKitLoadEvent event, const std::string& uri,
                                              const GError* error) {
    stopWatchdog();
    // Set for each kind of failure, before any return, because the finished event that follows
    // relies on it.
    currentLoadFailed_ = true;
    // The event tells how far the load had come. After the commit the page is already on show, at
    // least in part, so the failure is logged and reported but not retried.
    if (event == WEBKIT_LOAD_COMMITTED) {
        debugLog("[WebView] Navigation failed: " +
                 describeError(error->domain, error->code, error->message, uri));
        reportIfSettled();
        return;
    }
    // Handled before the error itself is looked at: stopping the load produces a cancellation,
    // which isNetworkFailure() would turn down. The log names the time-out and the retry is armed
    // regardless.
    if (currentLoadTimedOut_) {
        debugLog("[WebView] Provisional navigation failed: " +
                 describeError(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The request timed out", uri));
        scheduleRetry(uri);
        return;
    }
    debugLog("[WebView] Provisional navigation failed: " +
             describeError(error->domain, error->code, error->message, uri));
    if (isNetworkFailure(error)) scheduleRetry(uri);
}

void PreviewWebView::Engine::scheduleRetry(const std::string& uri) {
    // At most one retry waits; a later failure replaces it.
    retryTimer_.disconnect();
    if (paused_) return;
    retryAddress_ = uri;
    // Copied into the timer's lambda, so that retry() can compare the moment of the failure with
    // the present.
    const uint64_t generation = generation_;
    // Returning false makes the timer fire once. If the retry fails as well, its own failure
    // report arms the next one, so attempts go on at this interval until one succeeds or something
    // replaces them.
    retryTimer_ = Glib::signal_timeout().connect(
        [this, uri, generation] {
            retry(uri, generation);
            return false;
        },
        static_cast<unsigned>(options_.retryDelay.count()));
}

// Does not call beginNavigation() itself: the started event of the new load does that and sets the
// watchdog as well.
void PreviewWebView::Engine::retry(const std::string& uri, uint64_t generation) {
    WebKitWebView* view = view_.get();
    // A navigation that began after the failure wins over the retry.
    if (generation != generation_ || webKit().webkit_web_view_is_loading(view)) return;
    const char* committed = webKit().webkit_web_view_get_uri(view);
    // After a failed load the view's address is again that of the last committed page. If page A
    // is on show and loading A failed, it is reloaded; if loading B failed, the addresses differ
    // and B is loaded by its address.
    if (committed && uri == committed) {
        webKit().webkit_web_view_reload(view);
    } else {
        // A first load that never committed leaves nothing to reload.
        webKit().webkit_web_view_load_uri(view, uri.c_str());
    }
}

void PreviewWebView::Engine::startWatchdog() {
    // A load that starts while another is being timed gets the full time for itself.
    watchdog_.disconnect();
    watchdog_ = Glib::signal_timeout().connect(
        [this] {
            loadTimedOut();
            return false;
        },
        static_cast<unsigned>(options_.loadTimeout.count()));
}

void PreviewWebView::Engine::stopWatchdog() { watchdog_.disconnect(); }

void PreviewWebView::Engine::loadTimedOut() {
    // Stopping makes WebKit report the load as failed; that report is then a time-out.
    currentLoadTimedOut_ = true;
    webKit().webkit_web_view_stop_loading(view_.get());
}

bool PreviewWebView::Engine::handleDecidePolicy(WebKitPolicyDecision* decision,
                                                WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;  // WebKit's default
    WebKitURIResponse* response = webKit().webkit_response_policy_decision_get_response(
        reinterpret_cast<WebKitResponsePolicyDecision*>(decision));
    const char* rawUri = webKit().webkit_uri_response_get_uri(response);
    const std::string uri = rawUri ? rawUri : "";
    const unsigned status = webKit().webkit_uri_response_get_status_code(response);
    // A file page has status 0 and neither prefix, so it is not logged. A response with a status
    // counts as HTTP even if its address is missing, and is then logged as unknown.
    const bool isHttp = g_str_has_prefix(uri.c_str(), "http:") ||
                        g_str_has_prefix(uri.c_str(), "https:") || status != 0;
    if (isHttp) {
        const std::string address =
            uri.empty() ? "unknown" : leadingCharacters(uri, kLoggedAddressLength);
        debugLog("[WebView HTTP] " + std::to_string(status) + " - " + address);
        if (status == 403) {
            debugLog("[WebView HTTP] 403 Forbidden! Headers: " +
                     headerFieldsText(webKit().webkit_uri_response_get_http_headers(response)));
        }
    }
    // Accepts the response whatever its status, so a server's own error page is displayed and does
    // not count as a failed load. Returning true tells WebKit that the decision has been made.
    webKit().webkit_policy_decision_use(decision);
    return true;
}

Gtk::Window* PreviewWebView::Engine::parentWindow() const {
    // Null while the widget is not inside a window; the dialogs then open without a parent.
    return dynamic_cast<Gtk::Window*>(owner_.get_root());
}

void PreviewWebView::Engine::handleScriptDialog(WebKitScriptDialog* dialog) {
    if (webKit().webkit_script_dialog_get_dialog_type(dialog) ==
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Nothing asks before leaving a page: the navigation goes ahead.
        webKit().webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return;
    }
    // The idle call is bound with mem_fun to a sigc::trackable, so it is dropped by itself if the
    // engine is destroyed before it runs.
    panels_.push_back(std::make_unique<ScriptPanel>(parentWindow(), dialog, [this] {
        // Not deleted inside its own response handler: later, on the main loop.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &Engine::dropAnsweredPanels));
    }));
}

void PreviewWebView::Engine::dropAnsweredPanels() {
    // Removes all answered panels in one go. If two were answered before the first idle ran, the
    // second run finds nothing to remove.
    panels_.remove_if([](const std::unique_ptr<ScriptPanel>& panel) { return panel->answered(); });
}

void PreviewWebView::Engine::handleFileChooser(WebKitFileChooserRequest* request) {
    // Only one request is kept, so an earlier one still open is refused before its reference is
    // replaced.
    if (fileRequest_) webKit().webkit_file_chooser_request_cancel(fileRequest_.get());
    // Referenced because the choice is made after WebKit's signal handler has returned.
    fileRequest_.reset(reinterpret_cast<WebKitFileChooserRequest*>(g_object_ref(request)));
    Gtk::Window* parent = parentWindow();
    fileChooser_ =
        parent ? Gtk::FileChooserNative::create("", *parent, Gtk::FileChooser::Action::OPEN, "OK",
                                                "Cancel")
               : Gtk::FileChooserNative::create("", Gtk::FileChooser::Action::OPEN, "OK", "Cancel");
    fileChooser_->set_modal(true);
    fileChooser_->set_select_multiple(
        webKit().webkit_file_chooser_request_get_select_multiple(request));
    if (GtkFileFilter* filter =
            webKit().webkit_file_chooser_request_get_mime_types_filter(request)) {
        // The filter still belongs to the request, so the true makes the wrapper take a reference
        // of its own.
        fileChooser_->add_filter(Glib::wrap(filter, true));
    }
    fileChooser_->signal_response().connect(sigc::mem_fun(*this, &Engine::finishFileChooser));
    fileChooser_->show();
}

void PreviewWebView::Engine::finishFileChooser(int response) {
    // Nothing is left to answer once the request has been settled.
    if (!fileRequest_) return;
    std::vector<std::string> paths;
    if (response == Gtk::ResponseType::ACCEPT) {
        // The items are plain GFiles, which gtkmm's list model does not wrap as Gio::File.
        GObjectPtr<GListModel> files(
            gtk_file_chooser_get_files(GTK_FILE_CHOOSER(fileChooser_->gobj())));
        const guint count = files ? g_list_model_get_n_items(files.get()) : 0;
        for (guint i = 0; i < count; ++i) {
            // The list hands out a new reference for each item, which the owner here releases.
            GObjectPtr<GFile> file(G_FILE(g_list_model_get_item(files.get(), i)));
            // A file without a local path gives null and is left out of the selection.
            GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
            if (path) paths.emplace_back(path.get());
        }
    }
    // Covers both a dismissed chooser and a selection with no local path in it. Either way the
    // page gets its answer.
    if (paths.empty()) {
        webKit().webkit_file_chooser_request_cancel(fileRequest_.get());
    } else {
        std::vector<const char*> list;
        for (const auto& path : paths) list.push_back(path.c_str());
        // WebKit expects a null-terminated array. The pointers borrow from paths, which must stay
        // unchanged until the call below is done.
        list.push_back(nullptr);
        webKit().webkit_file_chooser_request_select_files(fileRequest_.get(), list.data());
    }
    fileRequest_.reset();
}

void PreviewWebView::Engine::handleConsoleMessage(JSCValue* body) {
    // Any script on the page can post here: take only the two text fields of a known type.
    if (!body || !webKit().jsc_value_is_object(body) || webKit().jsc_value_is_array(body)) return;
    const auto type = stringProperty(body, "type");
    const auto message = stringProperty(body, "message");
    if (!type || !message || !isKnownConsoleType(*type)) return;
    debugLog("[WebView JS " + *type + "] " + *message);
    owner_.consoleMessage_.emit(*type, *message);
}

void PreviewWebView::Engine::handleInspectorMessage(JSCValue* body) {
    // The body is passed on as JSON in whatever shape the page posted it, so checking its fields
    // is up to the receiver. A missing or unconvertible body becomes the text null, which still
    // parses as JSON.
    GCharPtr json(body ? webKit().jsc_value_to_json(body, 0) : nullptr);
    owner_.inspectorMessage_.emit(json ? std::string(json.get()) : std::string("null"));
}

PreviewWebView::PreviewWebView() : PreviewWebView(Options{}) {}

PreviewWebView::PreviewWebView(Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      engine_(std::make_unique<Engine>(*this, std::move(options))) {
    set_hexpand(true);
    set_vexpand(true);
    placeholder_.add_css_class("vantry-background");
    placeholder_.set_hexpand(true);
    placeholder_.set_vexpand(true);
    placeholder_.set_visible(false);
    // Appended after the engine's view, which is in the box already. pause() and resume() switch
    // the two so that one is visible at a time.
    append(placeholder_);
}

// The engine goes first, while the box is still whole, because its destructor removes the view
// from it.
PreviewWebView::~PreviewWebView() { engine_.reset(); }

void PreviewWebView::load(const std::string& url) { engine_->load(url); }
void PreviewWebView::reload() { engine_->reload(); }
void PreviewWebView::goBack() { engine_->goBack(); }
void PreviewWebView::goForward() { engine_->goForward(); }
void PreviewWebView::pause() { engine_->pause(); }
void PreviewWebView::resume() { engine_->resume(); }
bool PreviewWebView::isPaused() const { return engine_->isPaused(); }

PreviewWebView::NavigationState PreviewWebView::navigationState() const {
    return engine_->navigationState();
}

// The empty completion means that neither the result nor an error of the script is reported.
void PreviewWebView::runScript(const std::string& js) { engine_->runScript(js, {}); }

void PreviewWebView::runScript(const std::string& js, ScriptCompletion completion) {
    engine_->runScript(js, std::move(completion));
}

std::optional<std::string> PreviewWebView::readPageScript(const std::string& fileName) {
    return embeddedResource(fileName);
}

fs::path PreviewWebView::websiteDataDirectory() {
    return XdgPaths::dataHome() / "Vantry" / "WebsiteData";
}

fs::path PreviewWebView::websiteCacheDirectory() {
    // The cache sits beside the website data under the data home, not under the separate XDG cache
    // directory.
    return XdgPaths::dataHome() / "Vantry" / "WebsiteCache";
}

}  // namespace vantry
