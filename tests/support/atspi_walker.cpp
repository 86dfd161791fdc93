// Prints the accessibility tree that one process shows to assistive technology, as a screen
// reader reads it over AT-SPI:
// `vantry_atspi_walker <pid> [window name] [timeout ms] [object name] [action]`.
//
// It waits until the process has registered with the desktop and, when a window name is
// given, until a window of that name is in its tree; then it prints one line per object of
// the whole application, depth first:
//   <depth> TAB <role> TAB <name> TAB <states> TAB <description> TAB <window name> TAB <actions>
// where states holds f (focusable), F (focused), s (sensitive) and e (enabled), and actions
// the names of the object's accessible actions, separated by commas. Tabs and line feeds
// inside texts are printed as blanks. Given an object name and an action, it then does that
// action of the first object of that name in the window, as a screen reader's user would.
// Exit status 0 when printed (and done), 2 when the deadline passed first (nothing printed),
// 3 when the object or its action was not found, 1 on a bad argument.
//
// A fresh process for every look: nothing is cached from an earlier state of the tree.
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string flat(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

std::string owned(char* text) {
    std::string out = flat(text);
    g_free(text);
    return out;
}

AtspiAccessible* applicationOf(pid_t pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid)
            found = app;
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

bool hasWindow(AtspiAccessible* app, const std::string& name) {
    bool found = false;
    const int count = atspi_accessible_get_child_count(app, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, nullptr);
        if (!window) continue;
        found = name.empty() || owned(atspi_accessible_get_name(window, nullptr)) == name;
        g_object_unref(window);
    }
    return found;
}

std::string statesOf(AtspiAccessible* node) {
    std::string states;
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    if (!set) return states;
    const struct {
        AtspiStateType state;
        char letter;
    } letters[] = {{ATSPI_STATE_FOCUSABLE, 'f'},
                   {ATSPI_STATE_FOCUSED, 'F'},
                   {ATSPI_STATE_SENSITIVE, 's'},
                   {ATSPI_STATE_ENABLED, 'e'}};
    for (const auto& l : letters)
        if (atspi_state_set_contains(set, l.state)) states += l.letter;
    g_object_unref(set);
    return states;
}

std::string actionsOf(AtspiAccessible* node) {
    std::string names;
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (!action) return names;
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < count; ++i) {
        if (!names.empty()) names += ',';
        names += owned(atspi_action_get_action_name(action, i, nullptr));
    }
    g_object_unref(action);
    return names;
}

// Does the named action of the first object of that name in the window.
bool act(AtspiAccessible* node, int depth, const std::string& window, const std::string& inWindow,
         const std::string& object, const std::string& actionName) {
    const std::string name = owned(atspi_accessible_get_name(node, nullptr));
    const std::string here = depth == 1 ? name : inWindow;
    if (depth >= 2 && here == window && name == object) {
        AtspiAction* action = atspi_accessible_get_action_iface(node);
        if (!action) return false;
        bool done = false;
        const int count = atspi_action_get_n_actions(action, nullptr);
        for (int i = 0; i < count && !done; ++i)
            if (owned(atspi_action_get_action_name(action, i, nullptr)) == actionName)
                done = atspi_action_do_action(action, i, nullptr);
        g_object_unref(action);
        return done;
    }
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        const bool done = act(child, depth + 1, window, here, object, actionName);
        g_object_unref(child);
        if (done) return true;
    }
    return false;
}

void print(AtspiAccessible* node, int depth, const std::string& window) {
    const std::string role = owned(atspi_accessible_get_role_name(node, nullptr));
    const std::string name = owned(atspi_accessible_get_name(node, nullptr));
    const std::string description = owned(atspi_accessible_get_description(node, nullptr));
    const std::string inWindow = depth == 1 ? name : window;
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", depth, role.c_str(), name.c_str(),
                statesOf(node).c_str(), description.c_str(), inWindow.c_str(),
                actionsOf(node).c_str());
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        print(child, depth + 1, inWindow);
        g_object_unref(child);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pid> [window name] [timeout ms]\n", argv[0]);
        return 1;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    const std::string window = argc > 2 ? argv[2] : "";
    const auto timeout = std::chrono::milliseconds(argc > 3 ? std::atol(argv[3]) : 30000);
    const std::string object = argc > 5 ? argv[4] : "";
    const std::string actionName = argc > 5 ? argv[5] : "";
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_init failed\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (AtspiAccessible* app = applicationOf(pid)) {
            if (hasWindow(app, window)) {
                print(app, 0, "");
                std::fflush(stdout);
                const bool done = object.empty() || act(app, 0, window, "", object, actionName);
                g_object_unref(app);
                return done ? 0 : 3;
            }
            g_object_unref(app);
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        // The process registers, and lays out a new window, on its own time: look again.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "no application of pid %d with a window named '%s'\n",
                 static_cast<int>(pid), window.c_str());
    return 2;
}
