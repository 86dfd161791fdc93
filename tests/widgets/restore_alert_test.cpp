// The alert after an undo or redo, in real GTK windows under Xvfb.
#include "widgets/restore_alert.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "agent/restore_report.h"
#include "test_support.h"

using namespace vantry;

namespace {

Gtk::MessageDialog* shownAlert() {
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
            dialog && dialog->is_visible())
            return dialog;
    }
    return nullptr;
}

TEST(RestoreAlertTest, OneAlertSaysWhatTheStepLeftAloneOrCouldNotWrite) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    test::runMainLoopFor(std::chrono::milliseconds(1));  // this thread is the main thread
    Gtk::Window parent;
    parent.present();

    showRestoreAlert(&parent, RestoreReport{RestoreReport::Step::undo, true, {}, {}});
    test::runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(shownAlert(), nullptr) << "a plain undo says nothing";

    RestoreReport skipped{RestoreReport::Step::redo, true, {}, {}};
    skipped.skipped = {{"src/a.ts", "it is a link that leads outside the project"},
                       {"lib/b.ts", "it is a link that leads nowhere"}};
    RestoreReport failed{RestoreReport::Step::undo, false, {}, {}};
    failed.failure = RestoreReport::File{"src/c.ts", "No space left on device"};
    for (const auto& report : {skipped, failed}) {
        showRestoreAlert(&parent, report);
        Gtk::MessageDialog* alert = nullptr;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return (alert = shownAlert()) != nullptr; }));
        EXPECT_EQ(alert->get_transient_for(), &parent);
        EXPECT_TRUE(alert->get_modal());
        EXPECT_EQ(alert->property_text().get_value().raw(), report.alertTitle());
        EXPECT_EQ(alert->property_secondary_text().get_value().raw(), report.alertMessage());
        alert->response(Gtk::ResponseType::OK);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shownAlert() == nullptr; }));
    }
}

}  // namespace
