// A sheet's alert over a laptop-sized window, however many files its message is about: it
// stays inside the window with its title, its sentence and its buttons shown, the files in a
// scrolling list below the sentence, and a real click on OK closes it.
#include "git_ui/sheet_alert.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "git/git_error_text.h"
#include "git_rules/alert_files.h"
#include "git_rules/commit_rules.h"
#include "git_rules/pull_preview_rules.h"
#include "sheet_test_support.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "widgets/accessible_name.h"
#include "x_input.h"

using namespace vantry;

namespace {

std::vector<std::string> longPaths(int count) {
    std::vector<std::string> paths;
    for (int index = 1; index <= count; ++index) {
        const std::string number = (index < 10 ? "0" : "") + std::to_string(index);
        paths.push_back(
            "src/components/checkout/payment-methods/international/regional-settings/"
            "PaymentMethodSelectorWithVeryLongDescriptiveName" +
            number + ".js");
    }
    return paths;
}

// The widget's bounds in the dialog's coordinates.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& dialog) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), dialog.gobj(), &bounds));
    return bounds;
}

// The buttons inside the widget, in order.
std::vector<Gtk::Button*> buttonsOf(Gtk::Widget& widget) {
    std::vector<Gtk::Button*> buttons;
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) buttons.push_back(button);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        for (auto* inner : buttonsOf(*child)) buttons.push_back(inner);
    return buttons;
}

class SheetAlertTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        parent.set_default_size(1280, 800);
        parent.set_resizable(false);
        parent.present();
        ASSERT_TRUE(test::waitUntilLaidOut(parent));
    }

    Gtk::Window parent;
};

}  // namespace

TEST_F(SheetAlertTest, ALongMessageStaysInsideItsWindowAndOkClosesIt) {
    const auto files = longPaths(40);
    const auto pulled = PullPreviewRules::doneNotice(GitOperationResult::pulledWithOverlaps(files));
    ASSERT_TRUE(pulled.has_value());
    const auto conflict = GitOperationResult::conflict(files);
    const struct {
        const char* name;
        std::string title;
        std::string message;
        std::vector<std::string> listed;
        std::string counted;  // what the sentence says instead of the files
    } cases[] = {
        {"updates-pulled", pulled->title, pulled->message, pulled->listed,
         "changed the same lines in 40 files."},
        {"commit-conflict", "Error", *CommitRules::failureMessage(conflict),
         AlertFiles::listed(conflict.files()), "There are conflicts in:\n40 files"},
        // A sentence that names every file itself scrolls within its own bounded height.
        {"commit-refusal", "Error", GitErrorText::bothVersionsRefusal(files), {}, "Nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.message.find(c.counted), std::string::npos) << c.message;
        EXPECT_EQ(c.listed.size(), c.listed.empty() ? 0u : files.size());

        SheetAlert alert;
        alert.showMessage(&parent, c.title, c.message, c.listed);
        ASSERT_TRUE(alert.isOpen());
        auto& dialog = *alert.dialog();
        ASSERT_TRUE(test::waitUntilLaidOut(dialog));
        test::shoot(dialog, std::string("sheet-alert-40-long-paths-") + c.name);

        // Without a window manager both windows sit at the screen's top left corner: inside
        // the window is inside its size.
        EXPECT_LE(dialog.get_height(), parent.get_height());
        EXPECT_LE(dialog.get_width(), parent.get_width());
        const auto buttons = buttonsOf(dialog);
        ASSERT_EQ(buttons.size(), 1u);
        Gtk::Button& ok = *buttons.front();
        EXPECT_EQ(ok.get_label().raw(), "OK");
        ASSERT_TRUE(ok.get_mapped());
        const auto bounds = boundsIn(ok, dialog);
        EXPECT_GE(bounds.origin.y, 0);
        EXPECT_LE(bounds.origin.y + bounds.size.height, parent.get_height());
        EXPECT_LE(bounds.origin.x + bounds.size.width, parent.get_width());

        // The title and the sentence show; the list holds every file.
        EXPECT_EQ(dialog.property_text().get_value().raw(), c.title);
        EXPECT_EQ(dialog.property_secondary_text().get_value().raw(), c.message);
        const std::string shown = AccessibleName::shownText(dialog);
        for (const auto& file : {files.front(), files.back()})
            EXPECT_NE(shown.find(file), std::string::npos) << file;

        test::XInput input(ok);
        input.click(ok);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !alert.isOpen(); }));
    }
}
