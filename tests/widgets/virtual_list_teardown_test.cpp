// Each owner of a VirtualList (the chat panel, the changed-files panel, the changes sheet)
// goes while rows are shown and its view is scrolling. The list's object is held here past
// its owner, so what the toolkit may still do with it (its scrolled window letting it go, its
// adjustments moving, the frames that follow) must find nothing of the list connected: a
// handler left behind would run the list's code on a list that is gone. The same program
// runs with AddressSanitizer (asan_widgets_virtual_list_teardown_test), where any such run
// is a report.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_panel.h"
#include "fixture_project.h"
#include "frames.h"
#include "git/git_manager.h"
#include "git_repo.h"
#include "git_ui/changes_sheet.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"
#include "widgets/palette.h"
#include "widgets/scrolled_list.h"
#include "widgets/virtual_list.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What is on screen of one owner: the owner, its list and the scrolled window around it.
struct Shown {
    Gtk::Widget* owner = nullptr;
    VirtualList* list = nullptr;
    Gtk::ScrolledWindow* scroller = nullptr;
    // Starts a scroll the way the owner's user would, and lets it run.
    std::function<void()> startScroll;
    std::function<void()> destroy;
};

// The list's object, kept alive past the C++ list.
class HeldList {
  public:
    explicit HeldList(VirtualList& list)
        : object_(G_OBJECT(g_object_ref(list.Gtk::Widget::gobj()))),
          vadjustment_(list.property_vadjustment().get_value()) {}
    ~HeldList() { g_object_unref(object_); }
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;

    // Whether anything listens to a change of the property (the list's own adjustment
    // handlers while it lives).
    bool hearsChangesOf(const char* property) const {
        return g_signal_has_handler_pending(object_, g_signal_lookup("notify", G_TYPE_OBJECT),
                                            g_quark_from_string(property), TRUE);
    }

    // What the toolkit does with a scrollable after its owner: it moves the adjustment the
    // list followed and takes its adjustments away.
    void moveAndDropAdjustments() {
        if (vadjustment_) vadjustment_->set_value(vadjustment_->get_value() + 40);
        g_object_set(object_, "vadjustment", nullptr, "hadjustment", nullptr, nullptr);
    }

  private:
    GObject* object_;
    Glib::RefPtr<Gtk::Adjustment> vadjustment_;
};

std::vector<ChangedFile> changedFiles(int count) {
    std::vector<ChangedFile> files;
    for (int i = 0; i < count; ++i) {
        ChangedFile file;
        file.path = "src/file" + std::to_string(i) + ".tsx";
        file.added = i + 1;
        files.push_back(file);
    }
    return files;
}

// A scroll of the scrolled window's own: the End key's, which the toolkit animates.
void scrollToEnd(Gtk::ScrolledWindow& scroller) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(scroller.gobj(), "scroll-child", GTK_SCROLL_END, FALSE, &handled);
}

class VirtualListTeardownTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        Palette::installCanvasStyles(Gdk::Display::get_default());
        SessionState::shared().clearSession();
        window.set_default_size(340, 360);
    }

    void TearDown() override {
        window.unset_child();
        window.hide();
        SessionState::shared().clearSession();
        test::runMainLoopFor(10ms);
    }

    void present(Gtk::Widget& child) {
        window.set_child(child);
        window.present();
    }

    // A conversation the stand-in bridge never answers: each prompt stays a message, the
    // thinking row shows, and the panel slides to the newest message.
    Shown openChatPanel() {
        bridge = AgentBridge::create("sk-ant-test-key", test::standInBridgeOptions(tools.path()));
        bridge->start(project.path().string());
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            const auto& log = bridge->activityLog();
            return !log.empty() && log.back().ends_with("Agent started");
        }));
        auto* panel =
            Gtk::make_managed<ChatPanel>(appState, bridge, nullptr, project.path().string(), [] {});
        present(*panel);
        for (int i = 0; i < 30; ++i) bridge->edit("Prompt " + std::to_string(i));
        return {panel, dynamic_cast<VirtualList*>(panel->messageScroller().get_child()),
                &panel->messageScroller(), [this] { bridge->edit("One more"); },
                [this] { window.unset_child(); }};
    }

    Shown openChangedFilesPanel() {
        auto* panel =
            Gtk::make_managed<ChangedFilesPanel>(changedFiles(80), nullptr, true, false, nullptr);
        panel->setMaxListHeight(200);
        present(*panel);
        return {panel, &panel->list(), &panel->listScroller(),
                [panel] { scrollToEnd(panel->listScroller()); }, [this] { window.unset_child(); }};
    }

    Shown openChangesSheet() {
        const fs::path folder = project.path();
        test::gitInit(folder);
        for (int i = 0; i < 80; ++i)
            test::writeFile(folder / ("file" + std::to_string(i) + ".ts"), "one\n");
        test::gitCommitAll(folder, "first");
        for (int i = 0; i < 80; ++i)
            test::writeFile(folder / ("file" + std::to_string(i) + ".ts"), "two\n");
        manager = std::make_shared<GitManager>();
        manager->setProjectPath(folder.string());
        window.present();
        sheet = std::make_unique<ChangesSheet>(
            &window, ChangesSheet::Sources{[this] { return manager; },
                                           [] { return std::shared_ptr<GitDiffTracker>(); }});
        sheet->present();
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return !sheet->state().isLoading() && sheet->fileList().count() == 80; }));
        auto& files = sheet->fileList();
        return {sheet.get(), &files.list(), &files, [&files] { scrollToEnd(files); },
                [this] { sheet.reset(); }};
    }

    test::TempDir project;
    test::TempDir tools;
    AppState appState;
    Gtk::Window window;
    std::shared_ptr<AgentBridge> bridge;
    std::shared_ptr<GitManager> manager;
    std::unique_ptr<ChangesSheet> sheet;
};

}  // namespace

TEST_F(VirtualListTeardownTest, AnOwnerGoesWhileItsListScrolls) {
    const struct {
        const char* owner;
        std::function<Shown()> open;
    } cases[] = {
        {"chat panel", [this] { return openChatPanel(); }},
        {"changed-files panel", [this] { return openChangedFilesPanel(); }},
        {"changes sheet", [this] { return openChangesSheet(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        Shown shown = c.open();
        ASSERT_NE(shown.list, nullptr);
        auto& list = *shown.list;
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return list.get_mapped() && !list.boundRows().empty(); }));
        test::waitForFrames(list, 2);

        const auto adjustment = shown.scroller->get_vadjustment();
        const double before = adjustment->get_value();
        shown.startScroll();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_value() != before; }))
            << "the view never began to scroll";

        HeldList held(list);
        ASSERT_TRUE(held.hearsChangesOf("vadjustment"));
        ASSERT_TRUE(held.hearsChangesOf("hadjustment"));
        bool ownerGone = false;
        g_object_weak_ref(
            G_OBJECT(shown.owner->gobj()),
            [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &ownerGone);
        test::ToolkitCriticals criticals;
        shown.destroy();
        // A widget goes once the last reference the toolkit holds on it is dropped.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return ownerGone; })) << "the owner never went";
        EXPECT_EQ(criticals.heard(), std::vector<std::string>{});

        EXPECT_FALSE(held.hearsChangesOf("vadjustment"));
        EXPECT_FALSE(held.hearsChangesOf("hadjustment"));
        held.moveAndDropAdjustments();
        // The frames in which the scroll would have gone on.
        window.present();
        test::waitForFrames(window, 10);
    }
}
