#pragma once

// Real X input for window tests (xdotool), sent so that it reaches what it is aimed at.
//
// Input that another program sends through the X server races the toolkit in three ways;
// each part of this helper closes one of them:
//
//  - Sent too early. A widget is "mapped" as soon as present() returns, while its X window
//    may still be 1x1 with nothing laid out: a press then lands on the bare window and no
//    widget ever sees it. XInput first waits until the widget is laid out
//    (waitUntilLaidOut), and before pointing at a widget, until that point picks it.
//  - Found by search. `xdotool search` walks every window on the display and fails with
//    BadWindow when one goes away during the walk (a popover, a drag icon, a window of an
//    earlier test). XInput names its window by X id: GDK's id for this process's windows,
//    windowOfProcess() for another program's, which reads the top-level windows only and
//    passes over one that goes away while it is read.
//  - Ahead of the toolkit's answer. xdotool runs while this thread's main loop keeps
//    running, so the windows of this process answer as the input arrives, and each call
//    returns only once the toolkit has taken the input in (the window has the keyboard,
//    the last key or button is released, the pointer is seen at the point). A drag is
//    released only once the window under the pointer has taken in the drag's last
//    position and the X server holds that window's answer, so the source knows whether the
//    drop is accepted when the button comes up.
//  - A release the X server has and the toolkit has not read. After a layout GDK makes up
//    a motion event with the buttons the server holds at that moment; one made up between
//    the server taking a release in and GTK reading it says the button is up, GTK ends the
//    press there, and the release reaches no widget. A release is sent while this thread
//    runs no frame, and is read before the next one; a click is a press, taken in, then
//    such a release.
//
// Keys do not repeat on the display (a key whose release comes late on a loaded machine
// would otherwise type itself again).
//
// What the input then does (a changed text, a fired action, a drop) is the test's to wait
// for, with runMainLoopUntil. Every call fails the calling test (a non-fatal failure) when
// its condition does not come within its deadline, and says which.
//
//     test::XInput input(chat.mentionField());  // waits until it is laid out
//     input.focus();
//     input.type("@but");
//     ASSERT_TRUE(test::runMainLoopUntil([&] { return chat.mentionQuery() == "but"; }));
//     input.click(chat.sendButton());
//
// Without a window manager (as under the tests' Xvfb) every top-level window sits at the
// screen's top left corner: the pointer reaches a point only where no later window lies
// over it.

#include <gtkmm.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantry::test {

// The X id of a window's surface; 0 before it is realized (present() realizes it).
unsigned long xWindowId(Gtk::Window& window);

// Waits until the widget is laid out on screen: mapped, with a width and height of its own,
// its window's X window viewable at the size of the window's surface, and a frame painted
// after all that. Returns whether that came before the deadline.
bool waitUntilLaidOut(Gtk::Widget& widget,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The X id of the viewable top-level window of the process `pid` titled `title`, waiting
// (with the main loop running) until there is one; 0 when none came before the deadline.
// A GTK program maps its window at its computed size, so the window has that size once it
// is found; what it shows inside may still change (wait for the program's own word, its
// output or debug log, before input that depends on it).
unsigned long windowOfProcess(pid_t pid, const std::string& title,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30));

class XInput {
  public:
    // Input for the window of this process that holds the widget. Waits until the widget
    // is laid out (fails the calling test if it never is).
    explicit XInput(Gtk::Widget& widget);
    // Input for another program's window, by its X id (see windowOfProcess). The toolkit's
    // answer cannot be watched there: each call returns once the X server has the input,
    // and the test waits for the program's own answer.
    explicit XInput(unsigned long windowId);

    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // The window is laid out (or, for another program's, known by its id).
    bool ready() const { return ready_; }
    unsigned long windowId() const { return windowId_; }

    // Gives the window the keyboard; in this process, returns once the window is active.
    void focus();

    // Presses each key combination in turn, with xdotool's names ("Return", "ctrl+shift+z",
    // "Down"), to the window that has the keyboard (see focus()). Modifiers held by earlier
    // input are cleared first. Returns once this process has taken in the release of each
    // key that is not a modifier.
    void key(const std::string& combination) { keys({combination}); }
    void keys(const std::vector<std::string>& combinations);
    // Types the text, one key press per character. Returns once each is taken in.
    void type(const std::string& text);

    // Moves the pointer over the point (x, y) of the widget, once that point of the window
    // picks the widget (or a widget inside it); returns once the window has seen the
    // pointer there. `widget` is in this input's window.
    void moveTo(Gtk::Widget& widget, double x, double y);
    // The same, over the widget's centre.
    void moveTo(Gtk::Widget& widget);
    // Moves the pointer to (x, y) of the window's surface, for a point the toolkit cannot
    // name (a place inside a web page); returns once the window has seen the pointer there.
    void moveToSurfacePoint(int x, int y);

    // Presses and releases a button where the pointer is, the release only once the press
    // is taken in; returns once the release is in.
    void click(int button = 1);
    // Moves over the widget's centre and clicks there.
    void click(Gtk::Widget& widget, int button = 1);
    void press(int button = 1);
    void release(int button = 1);

    // The window's surface point of a widget's point.
    bool surfacePoint(Gtk::Widget& widget, double x, double y, int& surfaceX, int& surfaceY);

  private:
    void buttonEvent(const char* command, int button, bool pressed);
    void waitForKeyReleases(unsigned long before, unsigned long count, const std::string& what);
    void waitForPointerAt(unsigned long before, int surfaceX, int surfaceY);

    Gtk::Window* window_ = nullptr;  // none for another program's window
    // The same window, cleared when it is finalized: a key may close and destroy it.
    GtkWidget* liveWindow_ = nullptr;
    unsigned long windowId_ = 0;
    bool ready_ = false;
};

// A drag by the real pointer from the centre of `from` onto the centre of `onto` (widgets of
// this process, in one window or two): presses on `from`, moves past the drag threshold,
// then onto `onto`, each move only once the toolkit has taken in the one before, and
// releases once `onto`'s window has taken in the drag's position there and the X server
// holds that window's answer (accepted or refused). Returns after the release; the test
// waits for the drag's end or the drop's effect. Fails the calling test when the drag
// never reached `onto`.
void dragWithPointer(Gtk::Widget& from, Gtk::Widget& onto);

}  // namespace vantry::test
