#include "x_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

#include "test_support.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace vantry::test {

namespace {

constexpr auto kAnswerDeadline = std::chrono::seconds(30);

// What this process's surfaces have taken in, counted as GDK hands each event to a
// surface (an emission hook runs before any handler, so none can hide an event from it).
// A count read after a main-loop iteration means that event has been handled.
struct SeenInput {
    unsigned long keyReleases = 0;  // of keys that are not modifiers
    std::map<guint, unsigned long> buttonPresses;
    std::map<guint, unsigned long> buttonReleases;
    // The latest pointer events (a crossing may follow a motion at once, so the last one
    // alone is not enough), numbered from the first.
    struct PointerEvent {
        GdkSurface* surface;
        double x;
        double y;
    };
    unsigned long pointerEvents = 0;
    std::deque<PointerEvent> latestPointerEvents;

    // Whether a pointer event after the first `after` ones reached the surface at (x, y).
    bool pointerSeenAt(unsigned long after, GdkSurface* surface, double x, double y) const;
};

gboolean noteSurfaceEvent(GSignalInvocationHint*, guint count, const GValue* values,
                          gpointer data) {
    auto& seen = *static_cast<SeenInput*>(data);
    if (count < 2) return TRUE;
    auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
    if (!event) return TRUE;
    switch (gdk_event_get_event_type(event)) {
        case GDK_KEY_RELEASE:
            if (!gdk_key_event_is_modifier(event)) ++seen.keyReleases;
            break;
        case GDK_BUTTON_PRESS:
            ++seen.buttonPresses[gdk_button_event_get_button(event)];
            break;
        case GDK_BUTTON_RELEASE:
            ++seen.buttonReleases[gdk_button_event_get_button(event)];
            break;
        case GDK_MOTION_NOTIFY:
        case GDK_ENTER_NOTIFY: {
            double x = 0;
            double y = 0;
            if (gdk_event_get_position(event, &x, &y)) {
                ++seen.pointerEvents;
                seen.latestPointerEvents.push_back({gdk_event_get_surface(event), x, y});
                if (seen.latestPointerEvents.size() > 32) seen.latestPointerEvents.pop_front();
            }
            break;
        }
        default:
            break;
    }
    return TRUE;
}

SeenInput& seenInput() {
    static SeenInput* seen = [] {
        auto* made = new SeenInput();  // lives as long as GTK does
        g_type_class_unref(g_type_class_ref(GDK_TYPE_SURFACE));
        const guint signal = g_signal_lookup("event", GDK_TYPE_SURFACE);
        g_signal_add_emission_hook(signal, 0, noteSurfaceEvent, made, nullptr);
        return made;
    }();
    return *seen;
}

bool near(double a, double b) { return std::abs(a - b) < 1.0; }

bool SeenInput::pointerSeenAt(unsigned long after, GdkSurface* surface, double x, double y) const {
    const unsigned long first = pointerEvents - latestPointerEvents.size();
    for (unsigned long i = std::max(after, first); i < pointerEvents; ++i) {
        const auto& event = latestPointerEvents[i - first];
        if (event.surface == surface && near(event.x, x) && near(event.y, y)) return true;
    }
    return false;
}

// The X server's view of a surface: viewable, at the size GDK has for it.
bool shownAtItsSize(GdkSurface* surface) {
    GdkDisplay* display = gdk_surface_get_display(surface);
    if (!GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface)) return false;
    XWindowAttributes attributes{};
    gdk_x11_display_error_trap_push(display);
    const Status found = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display),
                                              gdk_x11_surface_get_xid(surface), &attributes);
    gdk_x11_display_error_trap_pop_ignored(display);
    const int scale = gdk_surface_get_scale_factor(surface);
    return found && attributes.map_state == IsViewable &&
           attributes.width == gdk_surface_get_width(surface) * scale &&
           attributes.height == gdk_surface_get_height(surface) * scale;
}

// The top-level X window the pointer is over, for messages.
unsigned long windowUnderPointer(GdkSurface* surface) {
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window root = 0;
    Window child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    gdk_x11_display_error_trap_push(display);
    XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    gdk_x11_display_error_trap_pop_ignored(display);
    return child;
}

Gtk::Window* windowOf(Gtk::Widget& widget) { return dynamic_cast<Gtk::Window*>(widget.get_root()); }

// Whether the X server holds the button up, asked on the window's own connection: once it
// says so, the server has taken the release in, and the release event has reached this
// connection ahead of the answer.
bool serverHoldsButtonUp(Gtk::Window& window, int button) {
    GdkSurface* surface = window.get_surface()->gobj();
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
    double x = 0;
    double y = 0;
    GdkModifierType held{};
    gdk_surface_get_device_position(surface, pointer, &x, &y, &held);
    return button < 1 || button > 5 || (held & (GDK_BUTTON1_MASK << (button - 1))) == 0;
}

// Counts the key presses a combination such as "ctrl+shift+u" makes that are not modifiers.
unsigned long keysThatAreNotModifiers(const std::string& combination) {
    static const char* const modifiers[] = {
        "ctrl",     "control", "shift", "alt",    "super", "meta",   "hyper",
        "Control_", "Shift_",  "Alt_",  "Super_", "Meta_", "Hyper_", "ISO_Level3_Shift"};
    unsigned long count = 0;
    size_t start = 0;
    while (start <= combination.size()) {
        size_t end = combination.find('+', start);
        if (end == start && end != std::string::npos) end = combination.find('+', start + 1);
        if (end == std::string::npos) end = combination.size();
        const std::string part = combination.substr(start, end - start);
        // xdotool reads key names without regard to case.
        const bool modifier = std::any_of(std::begin(modifiers), std::end(modifiers), [&](auto m) {
            const std::string name = m;
            const bool prefix = name.back() == '_';
            return (prefix ? part.size() >= name.size() : part.size() == name.size()) &&
                   g_ascii_strncasecmp(part.c_str(), name.c_str(), name.size()) == 0;
        });
        if (!part.empty() && !modifier) ++count;
        start = end + 1;
    }
    return count;
}

unsigned long codePoints(const std::string& text) {
    return static_cast<unsigned long>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// --- Windows of another process, read over a connection of our own ---

Display* quietDisplay = nullptr;
XErrorHandler chainedHandler = nullptr;

// A window that goes away while it is read is simply not the one looked for; errors on
// any other connection go to the handler that was there before.
int passOverGoneWindows(Display* display, XErrorEvent* error) {
    if (display == quietDisplay) return 0;
    return chainedHandler ? chainedHandler(display, error) : 0;
}

std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

std::string textProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        data && format == 8)
        value.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return value;
}

// The topmost viewable, managed top-level window of the process with that title. With no
// window manager the top-level windows are the root window's children; nothing deeper is
// read.
unsigned long topLevelOf(Display* display, pid_t pid, const std::string& title) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count; ++i) {  // bottom to top
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.override_redirect ||
            attributes.width <= 1 || attributes.height <= 1)
            continue;
        if (cardinalProperty(display, children[i], pidAtom) != static_cast<unsigned long>(pid))
            continue;
        if (textProperty(display, children[i], nameAtom, utf8) != title) continue;
        found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// xdotool presses a key and releases it a moment later; on a loaded machine the moment
// can outlast the server's repeat delay, and the held key types itself again. Keys do not
// repeat on the display the tests send input to.
void keepKeysFromRepeating() {
    static const bool done = [] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        XAutoRepeatOff(display);
        XSync(display, False);  // the server has it before any key is sent
        XCloseDisplay(display);
        return true;
    }();
    (void)done;
}

}  // namespace

unsigned long xWindowId(Gtk::Window& window) {
    auto surface = window.get_surface();
    if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return 0;
    return gdk_x11_surface_get_xid(surface->gobj());
}

bool waitUntilLaidOut(Gtk::Widget& widget, std::chrono::milliseconds timeout) {
    Gtk::Window* window = nullptr;
    auto laidOut = [&] {
        window = windowOf(widget);
        if (!window || !widget.get_mapped() || widget.get_width() <= 0 || widget.get_height() <= 0)
            return false;
        auto surface = window->get_surface();
        return surface && shownAtItsSize(surface->gobj());
    };
    if (!runMainLoopUntil(laidOut, timeout)) return false;
    // A frame drawn from here on is drawn with that layout.
    GdkFrameClock* clock = gdk_surface_get_frame_clock(window->get_surface()->gobj());
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    widget.queue_draw();
    const bool ok = runMainLoopUntil([&] { return painted; }, timeout);
    g_signal_handler_disconnect(clock, handler);
    return ok && laidOut();
}

unsigned long windowOfProcess(pid_t pid, const std::string& title,
                              std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ADD_FAILURE() << "cannot open the X display";
        return 0;
    }
    unsigned long found = 0;
    runMainLoopUntil(
        [&] {
            quietDisplay = display;
            chainedHandler = XSetErrorHandler(passOverGoneWindows);
            found = topLevelOf(display, pid, title);
            XSync(display, False);  // errors of this look are handled before the handler goes
            XSetErrorHandler(chainedHandler);
            quietDisplay = nullptr;
            return found != 0;
        },
        timeout);
    XCloseDisplay(display);
    return found;
}

XInput::XInput(Gtk::Widget& widget) : window_(windowOf(widget)) {
    seenInput();
    keepKeysFromRepeating();
    if (window_) {
        liveWindow_ = GTK_WIDGET(window_->gobj());
        g_object_add_weak_pointer(G_OBJECT(liveWindow_), reinterpret_cast<gpointer*>(&liveWindow_));
    }
    ready_ = window_ && waitUntilLaidOut(widget);
    EXPECT_TRUE(ready_) << "the window was never laid out";
    if (ready_) windowId_ = xWindowId(*window_);
}

XInput::~XInput() {
    if (liveWindow_)
        g_object_remove_weak_pointer(G_OBJECT(liveWindow_),
                                     reinterpret_cast<gpointer*>(&liveWindow_));
}

XInput::XInput(unsigned long windowId) : windowId_(windowId), ready_(windowId != 0) {
    keepKeysFromRepeating();
    EXPECT_TRUE(ready_) << "no window to send input to";
}

void XInput::focus() {
    if (!ready_) return;
    xdotool({"windowfocus", "--sync", std::to_string(windowId_)});
    if (window_) {
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->is_active(); }, kAnswerDeadline))
            << "the window never took the keyboard";
    }
}

void XInput::keys(const std::vector<std::string>& combinations) {
    if (!ready_ || combinations.empty()) return;
    const unsigned long before = seenInput().keyReleases;
    unsigned long count = 0;
    for (const auto& combination : combinations) count += keysThatAreNotModifiers(combination);
    std::vector<std::string> arguments{"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), combinations.begin(), combinations.end());
    xdotool(arguments);
    std::string what;
    for (const auto& combination : combinations) what += (what.empty() ? "" : " ") + combination;
    waitForKeyReleases(before, count, what);
}

void XInput::type(const std::string& text) {
    if (!ready_ || text.empty()) return;
    const unsigned long before = seenInput().keyReleases;
    xdotool({"type", "--clearmodifiers", "--", text});
    waitForKeyReleases(before, codePoints(text), "typing \"" + text + "\"");
}

void XInput::waitForKeyReleases(unsigned long before, unsigned long count,
                                const std::string& what) {
    if (!window_) return;
    // A key that closes its window (Escape on a question) may have its release delivered to
    // no window of this process: the window is hidden or destroyed by then, and the X server
    // gives the release to wherever the keyboard went. xdotool has already sent it, so the
    // window's going is the answer.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return seenInput().keyReleases >= before + count || !liveWindow_ ||
                   !gtk_widget_get_mapped(liveWindow_);
        },
        kAnswerDeadline))
        << "the keys never reached this process (" << what
        << "): " << seenInput().keyReleases - before << " of " << count << " released";
}

bool XInput::surfacePoint(Gtk::Widget& widget, double x, double y, int& surfaceX, int& surfaceY) {
    if (!window_) return false;
    double windowX = 0;
    double windowY = 0;
    if (!widget.translate_coordinates(*window_, x, y, windowX, windowY)) return false;
    double offsetX = 0;
    double offsetY = 0;
    window_->get_surface_transform(offsetX, offsetY);
    surfaceX = static_cast<int>(std::lround(windowX + offsetX));
    surfaceY = static_cast<int>(std::lround(windowY + offsetY));
    return true;
}

void XInput::moveTo(Gtk::Widget& widget, double x, double y) {
    if (!ready_) return;
    if (!window_ || windowOf(widget) != window_) {
        ADD_FAILURE() << "the widget is not in this input's window";
        return;
    }
    if (!waitUntilLaidOut(widget)) {
        ADD_FAILURE() << "the widget was never laid out";
        return;
    }
    // The point picks the widget: nothing lies over it and it takes pointer input there.
    Gtk::Widget* picked = nullptr;
    int surfaceX = 0;
    int surfaceY = 0;
    const bool picks = runMainLoopUntil(
        [&] {
            double windowX = 0;
            double windowY = 0;
            if (!widget.translate_coordinates(*window_, x, y, windowX, windowY)) return false;
            picked = window_->pick(windowX, windowY);
            return picked && (picked == &widget || picked->is_ancestor(widget)) &&
                   surfacePoint(widget, x, y, surfaceX, surfaceY);
        },
        kAnswerDeadline);
    if (!picks) {
        ADD_FAILURE() << "the point (" << x << ", " << y << ") of "
                      << G_OBJECT_TYPE_NAME(widget.gobj()) << " picks "
                      << (picked ? G_OBJECT_TYPE_NAME(picked->gobj()) : "nothing");
        return;
    }
    moveToSurfacePoint(surfaceX, surfaceY);
}

void XInput::moveTo(Gtk::Widget& widget) {
    moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
}

void XInput::moveToSurfacePoint(int x, int y) {
    if (!ready_) return;
    const auto move = [&](int toX, int toY) {
        xdotool({"mousemove", "--window", std::to_string(windowId_), std::to_string(toX),
                 std::to_string(toY)});
    };
    GdkSurface* surface = window_ ? window_->get_surface()->gobj() : nullptr;
    const unsigned long before = seenInput().pointerEvents;
    if (surface) {
        // GTK aims a press at the widget it last saw the pointer over, which may be gone
        // from there since (the layout changed under a pointer at rest). A pointer already
        // at the point steps off it first, so the window sees it arrive there now.
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
        double atX = -1;
        double atY = -1;
        if (gdk_surface_get_device_position(surface, pointer, &atX, &atY, nullptr) &&
            near(atX, x) && near(atY, y))
            move(x > 0 ? x - 1 : x + 1, y);
    }
    move(x, y);
    if (surface) waitForPointerAt(before, x, y);
}

void XInput::waitForPointerAt(unsigned long before, int x, int y) {
    GdkSurface* surface = window_->get_surface()->gobj();
    const SeenInput& seen = seenInput();
    if (runMainLoopUntil([&] { return seen.pointerSeenAt(before, surface, x, y); },
                         kAnswerDeadline))
        return;
    std::string last = "no pointer event came";
    if (seen.pointerEvents > before && !seen.latestPointerEvents.empty()) {
        const auto& event = seen.latestPointerEvents.back();
        last = std::string("the last pointer event went to ") + G_OBJECT_TYPE_NAME(event.surface) +
               (event.surface == surface ? " (this window)" : "") + " at (" +
               std::to_string(event.x) + ", " + std::to_string(event.y) + ")";
    }
    ADD_FAILURE() << "the window never saw the pointer at (" << x << ", " << y << "); " << last
                  << "; the X window under the pointer is " << windowUnderPointer(surface)
                  << ", this window is " << windowId_;
}

void XInput::buttonEvent(const char* command, int button, bool pressed) {
    if (!ready_) return;
    const auto& counts = pressed ? seenInput().buttonPresses : seenInput().buttonReleases;
    auto count = [&] {
        const auto found = counts.find(static_cast<guint>(button));
        return found == counts.end() ? 0ul : found->second;
    };
    const unsigned long before = count();
    if (!window_) {
        xdotool({command, std::to_string(button)});
        return;
    }
    if (pressed) {
        xdotool({command, std::to_string(button)});
    } else {
        // After a layout GDK makes up a motion event at the start of the next frame, with
        // the buttons the X server holds at that moment rather than those of the events read
        // so far. Made up after the server took the release in and before GTK read it, it
        // says the button is up: GTK ends the press there and the release reaches no widget
        // (a web view then never sees its click). So no frame runs here until the release
        // is read: xdotool runs while this thread waits, the server is asked until it holds
        // the button up, and the release, then queued, is read ahead of any frame (GDK
        // takes events before it draws).
        const ProcessResult sent = runProgram("xdotool", {command, std::to_string(button)});
        EXPECT_TRUE(sent.exit.success())
            << "xdotool " << command << ": " << sent.exit.describe() << " " << sent.standardError
            << sent.launchError.value_or("");
        const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
        bool up = false;
        while (!(up = serverHoldsButtonUp(*window_, button)) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_TRUE(up) << "the X server never took in " << command << " " << button;
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return count() > before; }, kAnswerDeadline))
        << "the window never took in " << command << " " << button;
}

void XInput::click(int button) {
    if (!window_) {
        buttonEvent("click", button, false);
        return;
    }
    // Pressed and released apart, as a hand does: the press is taken in first, so a motion
    // made up after what it sets off (the focus moving, a pressed look) is laid out says
    // the button is down.
    press(button);
    release(button);
}

void XInput::click(Gtk::Widget& widget, int button) {
    moveTo(widget);
    click(button);
}

void XInput::press(int button) { buttonEvent("mousedown", button, true); }

void XInput::release(int button) { buttonEvent("mouseup", button, false); }

void dragWithPointer(Gtk::Widget& from, Gtk::Widget& onto) {
    XInput source(from);
    XInput target(onto);
    if (!source.ready() || !target.ready()) return;
    Gtk::Window& targetWindow = *windowOf(onto);

    // The last position of the drag that the target's window has taken in. Whatever drop
    // target lies there has answered it by the time the main loop is back here.
    struct Position {
        bool seen = false;
        double x = -1;
        double y = -1;
    };
    auto position = std::make_shared<Position>();
    auto watch = Gtk::DropControllerMotion::create();
    watch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto note = [position](double x, double y) { *position = {true, x, y}; };
    watch->signal_enter().connect(note);
    watch->signal_motion().connect(note);
    targetWindow.add_controller(watch);

    int threshold = 8;
    g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
    int startX = 0;
    int startY = 0;
    source.moveTo(from);
    source.surfacePoint(from, from.get_width() / 2.0, from.get_height() / 2.0, startX, startY);
    source.press();
    // Past the threshold in one motion: the drag begins while the toolkit takes it in.
    source.moveToSurfacePoint(startX + 3 * threshold, startY);

    // Two motions over the target, a little apart: GDK (4.8) takes the first one over a
    // window in as the window it is over, and sends the drag's position to it only from
    // the second one on.
    const double centreX = onto.get_width() / 2.0;
    const double centreY = onto.get_height() / 2.0;
    const double step = std::min(2.0, centreX / 2);
    int surfaceX = 0;
    int surfaceY = 0;
    for (const double x : {centreX - step, centreX}) {
        if (!target.surfacePoint(onto, x, centreY, surfaceX, surfaceY)) break;
        xdotool({"mousemove", "--window", std::to_string(target.windowId()),
                 std::to_string(surfaceX), std::to_string(surfaceY)});
    }
    // The window has taken in a position over the target (and answered it).
    double leftX = 0;
    double topY = 0;
    const bool placed = onto.translate_coordinates(targetWindow, 0, 0, leftX, topY);
    const bool reached = placed && runMainLoopUntil(
                                       [&] {
                                           return position->seen && position->x >= leftX &&
                                                  position->x < leftX + onto.get_width() &&
                                                  position->y >= topY &&
                                                  position->y < topY + onto.get_height();
                                       },
                                       kAnswerDeadline);
    EXPECT_TRUE(reached) << "the drag never reached its target"
                         << (position->seen ? "; its last position was elsewhere" : "");
    // An answer sent through the X server (to another program's drag) is queued before
    // the release once the server has it.
    gdk_display_sync(targetWindow.get_display()->gobj());
    xdotool({"mouseup", "1"});
    targetWindow.remove_controller(watch);
}

}  // namespace vantry::test
