#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace vantry::test {

// One object of the accessibility tree this process shows over AT-SPI, as a screen reader
// reads it.
struct AccessibleNode {
    int depth = 0;
    std::string role;         // AT-SPI's role name: "push button", "list item", ...
    std::string name;         // what is announced
    std::string states;       // f focusable, F focused, s sensitive, e enabled
    std::string description;  // announced after the name (a tooltip)
    std::string window;       // the name of the window it is in
    std::string actions;      // its accessible actions' names, separated by commas

    bool focusable() const { return states.find('f') != std::string::npos; }
    bool focused() const { return states.find('F') != std::string::npos; }
};

// This process's accessibility tree, read over AT-SPI by a separate process (as a screen
// reader would) once a window of that name is in it. The main loop runs meanwhile, so the
// toolkit answers.
std::vector<AccessibleNode> accessibilityTree(const std::string& windowName);

// The nodes of that window that a person acts on: buttons, links, toggles, text fields,
// lists and their rows, menu items, the terminal.
std::vector<AccessibleNode> controlsOf(const std::vector<AccessibleNode>& tree,
                                       const std::string& windowName);

// A name a person does not understand: none, or the toolkit's class name that stands in for
// one ("gtkmm__GtkButton", "GtkImage").
bool isMeaninglessName(const std::string& name);

// The controls of the window announced without a name a person understands, one line each
// ("push button 'GtkImage'"); empty when all are named.
std::vector<std::string> unnamedControls(const std::vector<AccessibleNode>& tree,
                                         const std::string& windowName);

// The names of the window's controls, in tree order.
std::vector<std::string> controlNames(const std::vector<AccessibleNode>& tree,
                                      const std::string& windowName);

// The widgets that took the keyboard as Tab was pressed for real in the widget's window,
// in order, until it came back round to the first of them. Where Tab stays in a widget
// that keeps it (a terminal), Control+Tab moves on, as the toolkit has it. In a web page
// the next key waits for the page's own answer to the last one.
std::vector<Gtk::Widget*> tabCycle(Gtk::Widget& inWindow);

// The controls shown inside root (mapped and sensitive: buttons, links, toggles, text
// fields, list rows, menu items) that the keyboard never reached in the cycle, each as its
// kind and what it shows. A list's rows count as reached when one of them was: the arrow
// keys move between them.
std::vector<std::string> unreachedControls(Gtk::Widget& root,
                                           const std::vector<Gtk::Widget*>& cycle);

// What a screen reader would tell wrongly in the window, one line each; empty when nothing:
// a window of the application without a name, the window itself without the role of a
// dialog or an alert (when it is one: a sheet or an alert over another window), anything in
// it announced by its class name ("gtkmm__GtkImage", "WebKitWebView"), a name said twice
// over ("OK OK"), an image without a name (one that only decorates is left out of the
// tree), and a check box without an action that toggles it. With VANTRY_DUMP_A11Y set in
// the environment, the window's tree is printed to standard error as it is read.
std::vector<std::string> announcementFaults(const std::vector<AccessibleNode>& tree,
                                            const std::string& windowName, bool isDialog);

// Does the accessible action of that name of the first object named objectName in the
// window, over AT-SPI as a screen reader's user would; whether it was found and done.
bool doAccessibleAction(const std::string& windowName, const std::string& objectName,
                        const std::string& action);

// The whole look at one window: reads its tree over AT-SPI and walks root with Tab, and
// fails the calling test on every control without a name a person understands, every
// announcement fault (announcementFaults; a window over another one is a dialog) and every
// control shown in root that Tab never reaches. Returns the names of the window's controls,
// for the caller to check what the window holds.
std::vector<std::string> auditWindow(const std::string& windowName, Gtk::Widget& root);

}  // namespace vantry::test
