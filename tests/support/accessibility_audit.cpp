/*
 * Checks how one window of the running test program presents itself to a screen reader and to the
 * Tab key. A helper process prints the tree as tab-separated lines, these become nodes, and pure
 * functions over the nodes pick out controls and faults. A second path works on live widgets: real
 * key presses record where the keyboard stops, and a walk of the widget tree compares the controls
 * on show with those stops. The full audit reads the tree once, before any key is pressed, and
 * turns every finding into a test failure that does not end the test.
 */
#include "accessibility_audit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <string_view>

#include "canvas/webkit_library.h"
#include "platform/child_process.h"
#include "test_support.h"
#include "widgets/accessible_name.h"
#include "x_input.h"

namespace vantry::test {

namespace {

// Empty fields are kept, so "a\t\tb" gives three fields and a line ending in a tab gives an empty
// last one. The walker leaves texts blank when an object has none, and dropping those would shift
// the fields behind them.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // On the last field tab is npos, so the length is a huge number, which substr cuts to the
        // end of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The roles of what a person acts on.
const std::set<std::string>& controlRoles() {
    // Roles are matched by exact spelling. A role missing here drops out of both the check for
    // unnamed controls and the returned control names.
    static const std::set<std::string> roles = {
        "push button", "toggle button", "check box",       "radio button",    "link",
        "list item",   "menu item",     "check menu item", "radio menu item", "combo box",
        "text",        "entry",         "password text",   "spin button",     "slider",
        "switch",      "tab",           "tree item",       "table row",       "terminal",
        "list"};
    return roles;
}

}  // namespace

std::vector<AccessibleNode> accessibilityTree(const std::string& windowName) {
    // The walker gives up by itself after 60000 ms, well inside the 90 seconds allowed here, so a
    // window that never appears normally ends in the walker's own exit status and message rather
    // than in a killed process.
    const auto run = runProgramBesideMainLoop(VANTRY_ATSPI_WALKER,
                                              {std::to_string(::getpid()), windowName, "60000"},
                                              std::chrono::seconds(90));
    if (run.launchError) {
        ADD_FAILURE() << "the accessibility walker: " << *run.launchError;
        return {};
    }
    // A failed run is recorded but still parsed. When the walker's deadline passed it printed
    // nothing, so the tree comes back empty.
    EXPECT_TRUE(run.exit.success())
        << "accessibility walker: " << run.exit.describe() << " " << run.standardError;
    std::vector<AccessibleNode> tree;
    for (const auto& line : linesOf(run.standardOutput)) {
        const auto fields = fieldsOf(line);
        // The walker writes seven fields per object, with tabs inside texts turned to blanks. Any
        // shorter line is not an object, and skipping it also keeps most stray text from reaching
        // stoi, which throws on anything but a number.
        if (fields.size() < 7) continue;
        tree.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5],
                        fields[6]});
    }
    return tree;
}

std::vector<AccessibleNode> controlsOf(const std::vector<AccessibleNode>& tree,
                                       const std::string& windowName) {
    std::vector<AccessibleNode> controls;
    for (const auto& node : tree) {
        // Depth 0 is the application and depth 1 its windows, so a window's contents begin at 2.
        // Windows are told apart by name alone: two of the same name are taken together.
        if (node.window != windowName || node.depth < 2) continue;
        if (controlRoles().count(node.role)) controls.push_back(node);
    }
    return controls;
}

namespace {

bool isClassName(const std::string& name) {
    static const std::regex className(R"((gtkmm__)?(Gtk|Gdk|Adw|Vte|WebKit)[A-Z][A-Za-z_]*)");
    // The pattern must cover the whole name: "GtkImage" matches, while "Gtk" alone or "GtkImage
    // preview" does not. The prefix test comes on top because a gtkmm__ name may go on with a type
    // outside the listed families.
    return name.rfind("gtkmm__", 0) == 0 || std::regex_match(name, className);
}

// Parts the toolkit makes inside its own widgets (a scrolled window's bars, a stack's
// pages, a split view's handle, a check box's mark), which the application cannot name.
bool isToolkitPart(const std::string& name) {
    // Compared whole, so "gtkmm__GtkScrollbar" is not excused.
    static const std::set<std::string> parts = {"GtkScrollbar", "GtkRange", "GtkStackPage",
                                                "GtkPanedHandle", "GtkBuiltinIcon"};
    return parts.count(name) > 0;
}

// "OK OK": the name is one text said twice.
bool isSaidTwice(const std::string& name) {
    // For "OK OK" the size is 5 and half is 2: the byte at 2 is the blank, and bytes 0-1 equal
    // bytes 3-4. Two equal halves around one blank always make an odd size.
    const auto half = name.size() / 2;
    return name.size() >= 3 && name.size() % 2 == 1 && name[half] == ' ' &&
           name.compare(0, half, name, half + 1, half) == 0;
}

}  // namespace

bool isMeaninglessName(const std::string& name) {
    static const std::regex blank(R"(\s*)");
    return std::regex_match(name, blank) || isClassName(name);
}

std::vector<std::string> unnamedControls(const std::vector<AccessibleNode>& tree,
                                         const std::string& windowName) {
    std::vector<std::string> unnamed;
    // The description goes into the line because a control without a usable name is otherwise hard
    // to find on the screen.
    for (const auto& node : controlsOf(tree, windowName))
        if (isMeaninglessName(node.name))
            unnamed.push_back(node.role + " '" + node.name + "'" +
                              (node.description.empty() ? "" : " (" + node.description + ")"));
    return unnamed;
}

std::vector<std::string> controlNames(const std::vector<AccessibleNode>& tree,
                                      const std::string& windowName) {
    std::vector<std::string> names;
    for (const auto& node : controlsOf(tree, windowName)) names.push_back(node.name);
    return names;
}

std::vector<std::string> announcementFaults(const std::vector<AccessibleNode>& tree,
                                            const std::string& windowName, bool isDialog) {
    std::vector<std::string> faults;
    if (std::getenv("VANTRY_DUMP_A11Y"))
        for (const auto& node : tree)
            if (node.window == windowName)
                std::cerr << "A11Y " << std::string(node.depth * 2, ' ') << node.role << " '"
                          << node.name << "' [" << node.actions << "]\n";
    for (const auto& node : tree) {
        const std::string said = node.role + " '" + node.name + "'";
        // Windows are looked at before the filter by window name, so a nameless window is reported
        // whichever window was asked for. The role is judged only for the window asked for.
        if (node.depth == 1) {
            if (isMeaninglessName(node.name)) faults.push_back("a window without a name: " + said);
            if (node.name == windowName && isDialog && node.role != "dialog" &&
                node.role != "alert")
                faults.push_back("the window is announced as a " + node.role +
                                 ", not as a dialog or an alert");
            continue;
        }
        if (node.window != windowName) continue;
        // An image called "GtkImage" yields two lines, one here and one from the image check
        // below, since a class name also counts as meaningless.
        if (isClassName(node.name) && !isToolkitPart(node.name))
            faults.push_back("announced by its class name: " + said);
        if (isSaidTwice(node.name)) faults.push_back("a name said twice: " + said);
        if ((node.role == "image" || node.role == "animation" || node.role == "canvas") &&
            isMeaninglessName(node.name))
            faults.push_back("an image without a name: " + said);
        if (node.role == "check box" && node.actions.empty())
            faults.push_back("a check box without an action: " + said);
    }
    return faults;
}

bool doAccessibleAction(const std::string& windowName, const std::string& objectName,
                        const std::string& action) {
    // The walker prints the tree before it acts; that output is not used here. A missing window,
    // object or action gives false without failing the test, so the caller must check the result.
    const auto run = runProgramBesideMainLoop(
        VANTRY_ATSPI_WALKER, {std::to_string(::getpid()), windowName, "60000", objectName, action},
        std::chrono::seconds(90));
    if (run.launchError) {
        ADD_FAILURE() << "the accessibility walker: " << *run.launchError;
        return false;
    }
    return run.exit.success();
}

namespace {

// The web engine's view holding the widget (or the widget itself), if any.
WebKitWebView* webViewHolding(Gtk::Widget* widget) {
    // The engine's library is loaded late: its type is known by name once a view is made.
    const GType viewType = g_type_from_name("WebKitWebView");
    // Zero means no type of that name is registered yet, so no widget can be such a view.
    if (viewType == 0) return nullptr;
    for (; widget; widget = widget->get_parent())
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget->gobj(), viewType))
            return reinterpret_cast<WebKitWebView*>(widget->gobj());
    return nullptr;
}

// The web engine answers keys in its page's process: a Tab that passes the keyboard out of
// the page moves it there only after the toolkit has seen the key. A script's answer comes
// back after the page's answers to the keys sent before it, so once it is back the key has
// had all its effect and the next one cannot overtake it.
void waitForThePageToAnswer(WebKitWebView* view) {
    if (!view) return;
    const auto& webKit = WebKitLibrary::get();
    // The flag is shared with the callback because the wait below can give up first. A late answer
    // then still writes to live memory instead of to a local of a finished call.
    auto answered = std::make_shared<bool>(false);
    webKit.webkit_web_view_evaluate_javascript(
        view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the heap copy passed as user data, so it is freed however the callback
            // ends.
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            GError* error = nullptr;
            if (JSCValue* value = WebKitLibrary::get().webkit_web_view_evaluate_javascript_finish(
                    reinterpret_cast<WebKitWebView*>(source), result, &error))
                g_object_unref(value);
            // An error counts as an answer too: only the moment of the reply matters, not the
            // script's value.
            if (error) g_error_free(error);
            **flag = true;
        },
        new std::shared_ptr<bool>(answered));
    EXPECT_TRUE(runMainLoopUntil([&] { return *answered; })) << "the page never answered";
}

}  // namespace

// With stops A, B and C and the keyboard on A, the presses record B, C, A, and the fourth, back on
// B, ends the walk. The first entry is thus where the first Tab led, not where the keyboard began.
std::vector<Gtk::Widget*> tabCycle(Gtk::Widget& inWindow) {
    std::vector<Gtk::Widget*> cycle;
    auto* window = dynamic_cast<Gtk::Window*>(inWindow.get_root());
    XInput input(inWindow);
    EXPECT_TRUE(window && input.ready());
    if (!window || !input.ready()) return cycle;
    input.focus();
    // A key's whole effect on where the keyboard is, the page's answer included.
    const auto press = [&](const char* key) {
        // Read before the key is sent, since the key may move the keyboard out of the view whose
        // page has to answer.
        Gtk::Widget* before = window->get_focus();
        input.key(key);
        waitForThePageToAnswer(webViewHolding(before));
        // Taking the keyboard, the page may hand it on at once.
        if (!webViewHolding(before)) waitForThePageToAnswer(webViewHolding(window->get_focus()));
        return window->get_focus();
    };
    // Far more presses than any screen has controls: a cycle that never closes fails.
    for (int presses = 0; presses < 200; ++presses) {
        Gtk::Widget* before = window->get_focus();
        Gtk::Widget* now = press("Tab");
        if (now && now == before) now = press("ctrl+Tab");
        // Nothing holds the keyboard at the moment. The press still counts towards the limit.
        if (!now) continue;
        if (now == before) {
            // Nothing moves the keyboard on: the one stop there is.
            if (cycle.empty()) cycle.push_back(now);
            return cycle;
        }
        // Only a return to the first stop closes the cycle. A loop among later stops runs into the
        // limit and fails the test.
        if (!cycle.empty() && now == cycle.front()) return cycle;
        cycle.push_back(now);
    }
    ADD_FAILURE() << "Tab never came back round to the first control";
    return cycle;
}

namespace {

// Unlike the list of AT-SPI role names above, this one has no terminal, list, table row or tree
// item, so those are not themselves reported as unreached.
bool isControlRole(GtkAccessibleRole role) {
    switch (role) {
        case GTK_ACCESSIBLE_ROLE_BUTTON:
        case GTK_ACCESSIBLE_ROLE_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_COMBO_BOX:
        case GTK_ACCESSIBLE_ROLE_LINK:
        case GTK_ACCESSIBLE_ROLE_LIST_ITEM:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
        case GTK_ACCESSIBLE_ROLE_RADIO:
        case GTK_ACCESSIBLE_ROLE_SEARCH_BOX:
        case GTK_ACCESSIBLE_ROLE_SLIDER:
        case GTK_ACCESSIBLE_ROLE_SPIN_BUTTON:
        case GTK_ACCESSIBLE_ROLE_SWITCH:
        case GTK_ACCESSIBLE_ROLE_TAB:
        case GTK_ACCESSIBLE_ROLE_TEXT_BOX:
            return true;
        default:
            return false;
    }
}

// The widget, or a widget inside it, had the keyboard.
bool reached(Gtk::Widget& widget, const std::vector<Gtk::Widget*>& cycle) {
    // The keyboard often sits on an inner widget, as with an entry, whose inner text widget takes
    // it while the entry carries the role.
    for (auto* focus : cycle)
        if (focus == &widget || focus->is_ancestor(widget)) return true;
    return false;
}

std::string described(Gtk::Widget& widget) {
    std::string text = AccessibleName::shownText(widget);
    // A button showing only an icon has no text, so its tooltip identifies it.
    if (text.empty()) text = widget.get_tooltip_text();
    return std::string(G_OBJECT_TYPE_NAME(widget.gobj())) + " '" + text + "'";
}

void collectUnreached(Gtk::Widget& widget, const std::vector<Gtk::Widget*>& cycle,
                      std::vector<std::string>& unreached) {
    // Ends the whole branch, so controls on a hidden stack page are not expected in the cycle.
    if (!widget.get_mapped()) return;
    // The preview's insides are the web page's and the web engine's, not Vantry's controls.
    if (std::string_view(G_OBJECT_TYPE_NAME(widget.gobj())).starts_with("WebKit")) return;
    const GtkAccessibleRole role =
        gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj()));
    if (isControlRole(role) && widget.is_sensitive()) {
        auto* list = widget.get_parent();
        // With three rows and only the first in the cycle, asking about the list finds that row
        // inside it, so the other two pass. A row without a parent is judged by itself.
        const bool ok = role == GTK_ACCESSIBLE_ROLE_LIST_ITEM && list ? reached(*list, cycle)
                                                                      : reached(widget, cycle);
        if (!ok) unreached.push_back(described(widget));
    }
    // Children are visited even below a control that was reported or is insensitive, so a nested
    // control is judged separately.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectUnreached(*child, cycle, unreached);
}

}  // namespace

std::vector<std::string> unreachedControls(Gtk::Widget& root,
                                           const std::vector<Gtk::Widget*>& cycle) {
    std::vector<std::string> unreached;
    collectUnreached(root, cycle, unreached);
    return unreached;
}

std::vector<std::string> auditWindow(const std::string& windowName, Gtk::Widget& root) {
    const auto tree = accessibilityTree(windowName);
    for (const auto& control : unnamedControls(tree, windowName))
        ADD_FAILURE() << windowName << ": a control without a name: " << control;
    auto* window = dynamic_cast<Gtk::Window*>(root.get_root());
    // Being set over another window is what makes it a dialog here, whatever its class.
    const bool isDialog = window && window->get_transient_for() != nullptr;
    for (const auto& fault : announcementFaults(tree, windowName, isDialog))
        ADD_FAILURE() << windowName << ": " << fault;
    // If the Tab walk could not start, the cycle is empty and each sensitive control on show is
    // reported after that first failure.
    for (const auto& control : unreachedControls(root, tabCycle(root)))
        ADD_FAILURE() << windowName << ": Tab never reaches " << control;
    return controlNames(tree, windowName);
}

}  // namespace vantry::test
